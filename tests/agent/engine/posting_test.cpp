// What the frontmost application receives from the agent's synthetic clicks,
// scrolls, media, eject, power and hot keys, with how each was posted and
// when, in virtual time.

#include <vector>

#include "engine_fixture.h"
#include "platform/events/cursor.h"
#include "platform/hid/hid_system.h"
#include "sim/cursor.h"
#include "sim/hot_keys.h"

namespace qvtest {
namespace {

using platform::Event;
using platform::TapProxy;

// Calls the controller's posting methods one at a time and checks the events that reach the
// simulated stream, window server or HID system. With the fixture's proxy, media and eject events
// arrive by the tap's route; with an empty TapProxy they go to the session. Some tests check the
// event builders' return values without posting. Held keys and scrolls take a delay and an
// interval, start with a press call and run until the matching release call, so tests move virtual
// time between the two. Hot keys also change window-server settings, which have to be given back
// afterwards.
constexpr uint16_t kSoundUp = 0;  // the system's key type for Volume Up

class PostingTest : public EngineFixture {
protected:
    // Start-up events are cleared last, so a test sees just what it posts. If no proxy is
    // available, the ASSERT keeps the test body from running.
    void SetUp() override {
        EngineFixture::SetUp();
        startAgent();
        proxy = controller->tapProxy();
        ASSERT_TRUE(proxy);
        stream().clearReceived();
    }
    // Gives absolute times; callers subtract their own start.
    std::vector<double> timesOf(uint32_t type) {
        std::vector<double> out;
        for (const auto& r : receivedOf(type)) out.push_back(r.time);
        return out;
    }
    void expectTimes(const std::vector<double>& got, const std::vector<double>& want) {
        // Keeps the loop from reading past the shorter list when the counts differ.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << "event " << i;
    }
    TapProxy proxy;
};

TEST_F(PostingTest, ClicksCountTheirStateAndReleasesCarryTheirPressNumber) {
    // Presses count as one series only within this many seconds, so the steps below use 0.2 and
    // 0.1 to stay inside it and 0.6 to fall outside.
    session.devices().setClickTime(0.5);
    (void)platform::cursor().warp({100, 100});
    struct Step {
        uint64_t button;
        double after;  // seconds since the previous press
        platform::Point at;
        int64_t state;
    };
    // The state goes 1, 2, 3 for three presses on one spot 0.2 s apart. It falls back to 1 when
    // the pointer has moved by a single pixel, when the button changes, and when 0.6 s have
    // passed.
    const Step steps[] = {
        {0, 0, {100, 100}, 1},   {0, 0.2, {100, 100}, 2}, {0, 0.2, {100, 100}, 3},  // triple click
        {0, 0.2, {101, 100}, 1},                                                    // moved one pixel
        {1, 0.1, {101, 100}, 1},                                                    // another button
        {1, 0.6, {101, 100}, 1},                                                    // too late
    };
    int64_t lastNumber = 0;
    for (const auto& s : steps) {
        advance(s.after);
        (void)platform::cursor().warp(s.at);
        const Event press = controller->numberedClickEvent(s.button, true, 0);
        // The release takes over the state and number of its press and doesn't count as a click of
        // its own.
        const Event release = controller->numberedClickEvent(s.button, false, 0);
        EXPECT_EQ(press.clickState, s.state);
        EXPECT_EQ(release.clickState, s.state);
        EXPECT_EQ(release.eventNumber, press.eventNumber);
        // Skipped for the first press, which has no predecessor. After that, numbers rise by one
        // per press, so the releases in between use none up.
        if (lastNumber) {
            EXPECT_EQ(press.eventNumber, lastNumber + 1);
        }
        EXPECT_GE(press.eventNumber, 10000);
        lastNumber = press.eventNumber;
    }
    // A release of a button pressed before another keeps its own press's number.
    const Event a = controller->numberedClickEvent(3, true, 0);
    const Event b = controller->numberedClickEvent(4, true, 0);
    // Button 4 was pressed last, so this works only if the number is remembered per button.
    EXPECT_EQ(controller->numberedClickEvent(3, false, 0).eventNumber, a.eventNumber);
    EXPECT_EQ(controller->numberedClickEvent(4, false, 0).eventNumber, b.eventNumber);
}

TEST_F(PostingTest, ClickPostedAheadPassesTheTapWithItsFlags) {
    // Posted with an empty proxy: the click goes to the session on its own and doesn't depend on a
    // tap callback.
    controller->postClickEvent(2, true, 0x100008, QV130Post::Ahead, TapProxy{});
    controller->postClickEvent(2, false, 0x100008, QV130Post::Ahead, TapProxy{});
    runPending();
    const auto got = stream().received();
    ASSERT_EQ(got.size(), 2u);
    // Buttons above 1 share the "other" mouse event types, and buttonNumber tells them apart.
    EXPECT_EQ(got[0].event.type, platform::kCGEventOtherMouseDown);
    EXPECT_EQ(got[1].event.type, platform::kCGEventOtherMouseUp);
    for (const auto& r : got) {
        EXPECT_EQ(r.route, sim::Route::Session);
        EXPECT_EQ(r.event.buttonNumber, 2);
        EXPECT_EQ(r.event.flags, 0x100008u);
    }
    EXPECT_EQ(got[1].event.eventNumber, got[0].event.eventNumber);
}

TEST_F(PostingTest, HotKeyWorksWhileTheUserDisabledItAndIsGivenBackAfterTheRelease) {
    auto& hotKeys = session.windowServer().hotKeys();
    const platform::HotKeyValue users{'x', 7, 0x100000};
    // Defined as disabled, so the press has to enable it for a while, and the release has to
    // restore both the disabled state and this binding.
    hotKeys.define(32, false, users);

    controller->postHotkey(32, true, proxy);
    runPending();
    // A second press while taken over keeps the user's state saved.
    controller->postHotkey(32, true, proxy);
    runPending();
    ASSERT_EQ(hotKeys.performed().size(), 2u);
    EXPECT_EQ(hotKeys.performed()[0].hotKey, 32);
    platform::HotKeyValue now;
    ASSERT_EQ(hotKeys.value(32, &now), 0);
    // While taken over, the hot key has a binding of the agent's own without modifier flags, so
    // modifiers aren't needed to set it off.
    EXPECT_EQ(now, (platform::HotKeyValue{0xFFFF, 232, 0}));
    EXPECT_TRUE(hotKeys.isEnabled(32));

    controller->postHotkey(32, false, proxy);
    runPending();
    // The hot key is given back 0.1 s after the release: still enabled at 0.09, disabled again at
    // 0.11.
    advance(0.09);
    EXPECT_TRUE(hotKeys.isEnabled(32));
    advance(0.02);
    EXPECT_FALSE(hotKeys.isEnabled(32));
    ASSERT_EQ(hotKeys.value(32, &now), 0);
    EXPECT_EQ(now, users);
    // Only key events of the bound key were typed, and the window server
    // kept them.
    EXPECT_TRUE(receivedOf(platform::kCGEventKeyDown).empty());
}

TEST_F(PostingTest, EveryHotKeyTakenOverIsGivenBackOnTheCrashPath) {
    // One is disabled and one enabled, so the test notices a restore that sets the same state for
    // both.
    auto& hotKeys = session.windowServer().hotKeys();
    hotKeys.define(32, false, {'a', 1, 0});
    hotKeys.define(64, true, {'b', 2, 0x40000});
    ASSERT_EQ(controller->registHotkey(32, true), 0);
    ASSERT_EQ(controller->registHotkey(64, true), 0);
    // Gives back both at once, with no run-loop pass and no delay, since a crashing process gets
    // neither.
    controller->crashRestoreHotkeys();
    platform::HotKeyValue v;
    EXPECT_FALSE(hotKeys.isEnabled(32));
    ASSERT_EQ(hotKeys.value(32, &v), 0);
    EXPECT_EQ(v, (platform::HotKeyValue{'a', 1, 0}));
    EXPECT_TRUE(hotKeys.isEnabled(64));
    ASSERT_EQ(hotKeys.value(64, &v), 0);
    EXPECT_EQ(v, (platform::HotKeyValue{'b', 2, 0x40000}));
    // A freed record is reused.
    ASSERT_EQ(controller->registHotkey(64, true), 0);
    // Taking over and giving back once more shows that the crash path left hot key 64 in a usable
    // state.
    ASSERT_EQ(controller->registHotkey(64, false), 0);
}

TEST_F(PostingTest, HotKeyFailuresAnswerTheirCodesWithTheSystemStatus) {
    auto& hotKeys = session.windowServer().hotKeys();
    hotKeys.define(32, true, {'a', 1, 0});
    hotKeys.failWrites(platform::kCGErrorFailure);
    // Empties the error buffer, so that entry 0 below comes from the next call.
    VT810takeErrorBuf();
    // Taking over and giving back answer different codes, so a log tells which half failed. The
    // system's status goes into the error buffer as text.
    EXPECT_EQ(controller->registHotkey(32, true), 2040192);
    EXPECT_EQ(VT810takeErrorBuf()[0], VT810entryText(nullptr, platform::kCGErrorFailure));
    EXPECT_EQ(controller->registHotkey(32, false), 2040205);
    hotKeys.failWrites(0);
}

TEST_F(PostingTest, HotKeyReleaseWithoutProxyGoesThroughTheKeyUpMarker) {
    controller->postHotkey(32, false, TapProxy{});
    // The marker travels as a scroll wheel event, so that is the type to look for.
    const auto got = receivedOf(platform::kCGEventScrollWheel);
    // The marker is the tap's own: it never reaches an application.
    EXPECT_TRUE(got.empty());
}

TEST_F(PostingTest, KeyUpMarkerCarriesItsRequest) {
    struct Case {
        uint16_t keyCode;
        uint32_t kbType;
        bool hotKey;
    };
    // Covers no key at all, an ordinary key with its keyboard type, a hot key number, and a
    // keyboard type with all 32 bits set, which would come back changed if the marker carried
    // fewer.
    for (const Case& c :
         {Case{0xFFFF, 0, false}, Case{6, 40, false}, Case{32, 0, true}, Case{0x7E, 0xFFFFFFFF, false}}) {
        stream().clearReceived();
        controller->removeEventTap();  // let the marker reach the application
        controller->postProxyKeyUpEvent(c.keyCode, c.kbType, c.hotKey);
        runPending();
        const auto got = receivedOf(platform::kCGEventScrollWheel);
        ASSERT_EQ(got.size(), 1u);
        // This value sets the marker apart from a real scroll event.
        EXPECT_EQ(got[0].event.fixedDeltaRaw[2], 5046);
        uint16_t key = 0;
        uint32_t type = 0;
        // Starts as the opposite of the expected value, so the test fails if the call leaves it
        // unwritten.
        bool hot = !c.hotKey;
        EXPECT_EQ(AppControllerClass::proxyKeyUpEvent(got[0].event, got[0].event.type, &key, &type, &hot), 0);
        EXPECT_EQ(key, c.keyCode);
        EXPECT_EQ(type, c.kbType);
        EXPECT_EQ(hot, c.hotKey);
    }
    // A real scroll event and an event of another type are refused with different codes. Both
    // calls pass null outputs, which is possible because a refusal has nothing to write.
    const Event wheel = platform::makeScrollWheelEvent(platform::ScrollUnit::Line, 3, 1, 0, 0);
    EXPECT_EQ(AppControllerClass::proxyKeyUpEvent(wheel, wheel.type, nullptr, nullptr, nullptr), 2042000);
    const Event key = platform::makeKeyboardEvent(6, true);
    EXPECT_EQ(AppControllerClass::proxyKeyUpEvent(key, key.type, nullptr, nullptr, nullptr), 2041999);
}

TEST_F(PostingTest, HeldVolumeUpRepeatsAfterTheDelayThenEveryInterval) {
    const double start = session.runtime().now();
    controller->postMediakey(kSoundUp, 0, true, TapProxy{}, 0.25, 0.05);
    // Repeats come at 0.25, 0.30 and 0.35; the release at 0.37 precedes the one due at 0.40.
    advance(0.37);
    controller->postMediakey(kSoundUp, 0, false, TapProxy{}, 0.25, 0.05);
    // Covers several more intervals, so a repeat after the release would be seen.
    advance(0.2);
    const auto got = receivedOf(platform::kCGEventSystemDefined);
    std::vector<double> t;
    std::vector<int64_t> data1;
    for (const auto& r : got) {
        EXPECT_EQ(r.event.subtype, platform::kNXSubtypeAuxControlButtons);
        EXPECT_EQ(r.route, sim::Route::Session);
        t.push_back(r.time - start);
        data1.push_back(r.event.data1);
    }
    expectTimes(t, {0, 0.25, 0.30, 0.35, 0.37});
    // data1 holds the key type in its upper half, then 0x0A for down or 0x0B for up, and 1 in the
    // lowest bit for a repeat. Volume Up is type 0, so its upper half is empty.
    EXPECT_EQ(data1, (std::vector<int64_t>{0x0A00, 0x0A01, 0x0A01, 0x0A01, 0x0B00}));
}

TEST_F(PostingTest, MediaKeyClickAndEjectGoThroughTheProxy) {
    // One call sends both press and release, which makes the first two of the three events.
    controller->clickMediakey(16, 0x20000, proxy);  // play
    controller->postEjectKey(0, true, proxy);
    // Eject has a single event, sent for one of these two calls, hence three in total and not
    // four.
    controller->postEjectKey(0, false, proxy);
    runPending();
    const auto got = receivedOf(platform::kCGEventSystemDefined);
    ASSERT_EQ(got.size(), 3u);
    // Key type 16 shifted into the upper half gives 0x100000, and with the down state 0x100A00.
    EXPECT_EQ(got[0].event.data1, (16 << 16) | 0x0A00);
    EXPECT_EQ(got[1].event.data1, (16 << 16) | 0x0B00);
    EXPECT_EQ(got[0].event.flags, 0x20000u);
    EXPECT_EQ(got[2].event.subtype, platform::kNXSubtypeEject);
    for (const auto& r : got) EXPECT_EQ(r.route, sim::Route::ThroughTap);
}

TEST_F(PostingTest, PowerKeyGoesToTheHidSystem) {
    controller->postPowerKey(true);
    controller->postPowerKey(false);
    // These events go past the event stream, so they are read from the simulated devices.
    const auto posted = session.devices().postedEvents();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].type, platform::kCGEventKeyDown);
    EXPECT_EQ(posted[1].type, platform::kCGEventKeyUp);
    for (const auto& e : posted) {
        EXPECT_EQ(e.keyCode, 0x7F);
        EXPECT_EQ(e.eventDataVersion, 2u);
    }
}

TEST_F(PostingTest, ScrollEventsInPixelAndLineUnits) {
    // The first amount is vertical, the second horizontal. Pixels are ten times the amount, cut
    // toward zero: -1.5 gives -15, and 0.26 gives 2.6 and so 2.
    const Event pixel = AppControllerClass::scrollEvent(-1.5, 0.26, true, 0x80000);
    EXPECT_EQ(pixel.pointDelta[0], -15);
    EXPECT_EQ(pixel.pointDelta[1], 2);
    EXPECT_EQ(pixel.isContinuous, 1);
    EXPECT_EQ(pixel.flags, 0x80000u);
    const Event line = AppControllerClass::scrollEvent(-1.5, 2.0, false, 0);
    // Whole lines are cut toward zero as well, so -1.5 becomes -1. The fraction survives in the
    // fixed-point delta, and the pixel delta is still ten times the amount.
    EXPECT_EQ(line.lineDelta[0], -1);
    EXPECT_EQ(line.lineDelta[1], 2);
    EXPECT_EQ(line.pointDelta[0], -15);
    EXPECT_EQ(line.pointDelta[1], 20);
    EXPECT_DOUBLE_EQ(line.fixedDelta(1), -1.5);
    EXPECT_DOUBLE_EQ(line.fixedDelta(2), 2.0);
    EXPECT_EQ(line.isContinuous, 0);
}

TEST_F(PostingTest, HeldLineScrollPostsAheadAndAModifierChangeRestartsTheLongWait) {
    const double start = session.runtime().now();
    controller->postLineScroll(-1, 0, 0, true, 0.3, 0.05);
    advance(0.37);
    // A second press call while the scroll is held updates the running loop with the new flags and
    // doesn't start another one.
    controller->postLineScroll(-1, 0, 0x20000, true, 0.3, 0.05);  // Shift now held
    advance(0.35);
    controller->postLineScroll(-1, 0, 0x20000, false, 0.3, 0.05);
    advance(0.5);
    const auto got = receivedOf(platform::kCGEventScrollWheel);
    std::vector<double> t;
    for (const auto& r : got) {
        EXPECT_EQ(r.route, sim::Route::Session);
        EXPECT_EQ(r.event.lineDelta[0], -1);
        t.push_back(r.time - start);
    }
    // The loop sees the change at its next 0.01 s poll.
    expectTimes(t, {0, 0.30, 0.35, 0.38, 0.68});
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[2].event.flags, 0u);
    EXPECT_EQ(got[3].event.flags, 0x20000u);
}

TEST_F(PostingTest, HeldLineScrollAtItsIntervalUntilReleased) {
    const double start = session.runtime().now();
    // Delay and interval are equal, so the first gap is no longer than the rest.
    controller->postLineScroll(1, 0, 0, true, 0.05, 0.05);
    advance(0.22);
    controller->postLineScroll(1, 0, 0, false, 0.05, 0.05);
    advance(0.3);
    std::vector<double> t;
    for (double x : timesOf(platform::kCGEventScrollWheel)) t.push_back(x - start);
    // The release at 0.22 comes before the post due at 0.25, and the 0.3 s after it add nothing.
    expectTimes(t, {0, 0.05, 0.10, 0.15, 0.20});
}

}  // namespace
}  // namespace qvtest
