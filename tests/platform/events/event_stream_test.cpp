// The simulated session's event stream: the posting rules the agent's tap
// relies on, tap order and notices, the sources' states, hot keys and the
// cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/events/cursor.h"
#include "platform/events/event_stream.h"
#include "platform/events/hot_keys.h"
#include "platform/hid/hid_device.h"
#include "platform/hid/registry.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"
#include "sim/catalogue.h"
#include "sim/cursor.h"
#include "sim/event_stream.h"
#include "sim/hot_keys.h"
#include "sim/runtime.h"
#include "sim/session.h"
#include "sim/system.h"
#include "sim/window_server.h"

namespace {

using namespace platform;
using sim::Route;

// What the fixture's taps listen for. Drags, the right button and keys are not in it, so such
// events pass these taps by. The notices that a tap was disabled arrive although the mask does not
// name them.
constexpr uint64_t kMouseMask = eventMaskBit(kCGEventLeftMouseDown) | eventMaskBit(kCGEventLeftMouseUp) |
                                eventMaskBit(kCGEventMouseMoved) | eventMaskBit(kCGEventScrollWheel) |
                                eventMaskBit(kCGEventOtherMouseDown) | eventMaskBit(kCGEventOtherMouseUp);

// A simulated session with one application in front. Tests put events in with inject() or post(),
// let the run loop handle them with settle() or advance(), and then read what reached the
// application from stream.received().
class EventStreamTest : public ::testing::Test {
protected:
    // Must stay the first member: the stream is a reference into the session, and the application
    // is launched in it.
    sim::Session session;
    sim::EventStream& stream = session.windowServer().stream();
    pid_t front = session.system().workspace().launch("com.example.Editor", "Editor");

    EventStreamTest() { session.system().workspace().setFrontmost(front); }

    // Creates a tap for the mouse events and puts it on the run loop; without schedule() its
    // callback would not be called. Answers null when creation fails. The caller must keep the
    // result, since destroying it removes the tap.
    std::unique_ptr<EventTap> tap(TapCallback cb, TapLocation where = TapLocation::Session,
                                  TapPlacement placement = TapPlacement::HeadInsert,
                                  TapOptions options = TapOptions::Default) {
        auto t = events().createTap(where, placement, options, kMouseMask, std::move(cb));
        if (t) t->schedule();
        return t;
    }
    void settle() { session.runtime().runPending(); }
    std::vector<uint32_t> receivedTypes() {
        std::vector<uint32_t> out;
        for (auto& r : stream.received()) out.push_back(r.event.type);
        return out;
    }
    static Event mouse(uint32_t type, int64_t button = 0) { return makeMouseEvent(type, {100, 200}, button); }
};

TEST_F(EventStreamTest, InputReachesTheFrontmostApplicationInOrder) {
    stream.injectAfter(1.0, mouse(kCGEventLeftMouseDown));
    stream.injectAfter(1.5, mouse(kCGEventLeftMouseUp));
    session.runtime().advance(2.0);
    auto got = stream.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].event.type, kCGEventLeftMouseDown);
    EXPECT_EQ(got[0].route, Route::Input);
    EXPECT_EQ(got[0].pid, front);
    // The interval must show in the arrival times and, below, in the events' own timestamps.
    EXPECT_DOUBLE_EQ(got[1].time - got[0].time, 0.5);
    EXPECT_EQ(got[1].event.timestamp - got[0].event.timestamp, secondsToMachine(0.5, 1, 1));

    // With no application in front the event is still delivered and recorded, with 0 as the
    // process.
    session.system().workspace().setFrontmost(0);
    stream.inject(mouse(kCGEventMouseMoved));
    settle();
    EXPECT_EQ(stream.received().back().pid, 0);
}

TEST_F(EventStreamTest, TapKeepsRewritesOrDrops) {
    // The answer decides the event's fate: false drops it, true passes it on with whatever the
    // callback wrote into it.
    auto t = tap([](TapProxy, uint32_t type, Event& e) {
        if (type == kCGEventOtherMouseDown) return false;
        // The comma joins both assignments into one statement, so both depend on the condition.
        if (type == kCGEventLeftMouseDown) e.buttonNumber = 7, e.flags = kCGEventFlagMaskCommand;
        return true;
    });
    stream.inject(mouse(kCGEventOtherMouseDown, 3));
    stream.inject(mouse(kCGEventLeftMouseDown));
    stream.inject(mouse(kCGEventLeftMouseUp));
    settle();
    auto got = stream.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].event.buttonNumber, 7);
    EXPECT_EQ(got[0].event.flags, kCGEventFlagMaskCommand);
    EXPECT_EQ(got[1].event.type, kCGEventLeftMouseUp);
}

// What the agent's three ways of posting rely on: a session post comes back
// to its own tap with the timestamp it was given (0 and the future ones
// included); a proxy post does not, and arrives before the event being
// handled; every post is a copy.
TEST_F(EventStreamTest, SessionPostsComeBackProxyPostsGoOn) {
    std::vector<std::pair<uint32_t, uint64_t>> seen;
    const uint64_t future = secondsToMachine(1000, 1, 1);
    auto t = tap([&](TapProxy proxy, uint32_t type, Event& e) {
        seen.push_back({type, e.timestamp});
        // Session posts come back to this callback with the same type. They carry buttons 5 and 6,
        // so the test for 4 keeps them from being posted again without end.
        if (type == kCGEventOtherMouseDown && e.buttonNumber == 4) {
            Event replay = e;
            replay.type = kCGEventLeftMouseDown;
            events().postThroughTap(proxy, replay);
            replay.type = kCGEventNull;  // the posted copy is not touched
            // One copy serves both posts. It is changed between them, which works because each
            // post takes its own copy.
            Event zero = e;
            zero.timestamp = 0;
            zero.buttonNumber = 5;
            events().post(TapLocation::Session, zero);
            zero.timestamp = future;
            zero.buttonNumber = 6;
            events().post(TapLocation::Session, zero);
        }
        return true;
    });
    stream.inject(mouse(kCGEventOtherMouseDown, 4));
    settle();

    ASSERT_EQ(seen.size(), 3u);  // the press, then both session posts; never the proxy post
    // The given 0 stays 0 and is not replaced with the current time.
    EXPECT_EQ(seen[1], (std::pair<uint32_t, uint64_t>{kCGEventOtherMouseDown, 0}));
    EXPECT_EQ(seen[2].second, future);
    auto got = stream.received();
    // The order of arrival is the proxy post, the press being handled, then the two session posts.
    // The future timestamp does not delay the last one: it arrives in the same pass.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].event.type, kCGEventLeftMouseDown);
    EXPECT_EQ(got[0].route, Route::ThroughTap);
    EXPECT_EQ(got[1].event.buttonNumber, 4);
    EXPECT_EQ(got[1].route, Route::Input);
    EXPECT_EQ(got[2].route, Route::Session);
    EXPECT_EQ(got[2].event.timestamp, 0u);
    EXPECT_EQ(got[3].event.buttonNumber, 6);
}

TEST_F(EventStreamTest, TapsRunInStreamOrderAndOnlyWhenTheyMay) {
    std::vector<std::string> order;
    // Makes a callback that records its name. The name is captured by value, as the callback
    // outlives the call to note(); the list is shared by reference. With changes set, the callback
    // also tries to rewrite the button.
    auto note = [&](std::string name, bool changes = false) {
        return [&order, name, changes](TapProxy, uint32_t, Event& e) {
            order.push_back(name);
            if (changes) e.buttonNumber = 9;
            return true;
        };
    };
    // The taps are created in an order other than the one expected, so the result shows that level
    // and placement decide, not the time of creation.
    auto sessionTail = tap(note("session tail"), TapLocation::Session, TapPlacement::TailAppend);
    auto sessionHead = tap(note("session head"));
    auto hid = tap(note("hid"), TapLocation::Hid, TapPlacement::TailAppend);
    auto listener = tap(note("listener", true), TapLocation::AnnotatedSession, TapPlacement::HeadInsert,
                        TapOptions::ListenOnly);
    // Scheduled but listening for keys alone, so the mouse press must not reach it.
    auto keys = events().createTap(TapLocation::Session, TapPlacement::HeadInsert, TapOptions::Default,
                                   eventMaskBit(kCGEventKeyDown), note("keys"));
    keys->schedule();
    // Has the right mask but is not scheduled, so it must not be called either.
    auto idle = events().createTap(TapLocation::Session, TapPlacement::HeadInsert, TapOptions::Default, kMouseMask,
                                   note("unscheduled"));

    stream.inject(mouse(kCGEventLeftMouseDown));
    settle();
    EXPECT_EQ(order, (std::vector<std::string>{"hid", "session head", "session tail", "listener"}));
    EXPECT_EQ(stream.received()[0].event.buttonNumber, 0);  // a listener changes nothing

    // A session post starts after the HID level; a disabled or removed tap is passed by.
    order.clear();
    // One tap is switched off but still exists; the other is destroyed. Neither may be called, and
    // the HID tap is skipped because the post starts below it.
    sessionHead->setEnabled(false);
    sessionTail.reset();
    events().post(TapLocation::Session, mouse(kCGEventLeftMouseUp));
    settle();
    EXPECT_EQ(order, (std::vector<std::string>{"listener"}));
    // Six taps were created and one was destroyed. The disabled and the unscheduled one still
    // count.
    EXPECT_EQ(stream.taps(), 5u);
}

TEST_F(EventStreamTest, DisabledTapGetsItsNoticeAndEventsPassUntilReenabled) {
    std::vector<uint32_t> seen;
    // Declared before the tap is made, because the callback uses it to enable its own tap again.
    std::unique_ptr<EventTap> t;
    bool reenable = false;
    t = tap([&](TapProxy, uint32_t type, Event&) {
        seen.push_back(type);
        if (type == kCGEventTapDisabledByTimeout && reenable) t->setEnabled(true);
        return false;  // drops everything it sees
    });
    stream.inject(mouse(kCGEventLeftMouseDown));
    // The notice takes its place between the two events. The press is seen and dropped, then the
    // notice comes, and the release passes the disabled tap and reaches the application.
    stream.disableTap(t->proxy(), kCGEventTapDisabledByTimeout);
    stream.inject(mouse(kCGEventLeftMouseUp));
    settle();
    EXPECT_FALSE(t->isEnabled());
    EXPECT_EQ(seen, (std::vector<uint32_t>{kCGEventLeftMouseDown, kCGEventTapDisabledByTimeout}));
    EXPECT_EQ(receivedTypes(), (std::vector<uint32_t>{kCGEventLeftMouseUp}));

    reenable = true;
    // The tap is still disabled from before, and the notice reaches it all the same. The callback
    // enables it at once, so the move that follows is seen and dropped and the count of received
    // events stays 1.
    stream.disableTap(t->proxy(), kCGEventTapDisabledByTimeout);
    stream.inject(mouse(kCGEventMouseMoved));
    settle();
    EXPECT_TRUE(t->isEnabled());
    EXPECT_EQ(seen.back(), kCGEventMouseMoved);
    EXPECT_EQ(receivedTypes().size(), 1u);

    // Disabled for the user's input: the callback leaves it so, and the
    // system enables it again later.
    reenable = false;
    stream.disableTap(t->proxy(), kCGEventTapDisabledByUserInput);
    settle();
    EXPECT_EQ(seen.back(), kCGEventTapDisabledByUserInput);
    EXPECT_FALSE(t->isEnabled());
    // The tap works again without any action of its callback: the press is seen and dropped, so
    // the count is still 1.
    stream.reenableTap(t->proxy());
    stream.inject(mouse(kCGEventLeftMouseDown));
    settle();
    EXPECT_EQ(seen.back(), kCGEventLeftMouseDown);
    EXPECT_EQ(receivedTypes().size(), 1u);
}

// The agent tells a Click Lock's press from the next one by the event
// numbers the window server gives the hardware's clicks.
TEST_F(EventStreamTest, HardwareClicksAreNumberedAndCounted) {
    // The longest time between two presses that still make a double click.
    session.devices().setClickTime(0.5);
    struct Step {
        double wait;  // after the step
        uint32_t type;
        int64_t button;
        Point at;
    };
    // The second left press comes 0.3 s after the first and close to it, so its click state is 2.
    // The third comes 0.7 s after the second (0.1 + 0.6), which is over the limit. The fourth
    // follows a right press, and the fifth is 28 points away, so both start again at 1.
    const Step steps[] = {
        {0.1, kCGEventLeftMouseDown, 0, {10, 10}},  {0.1, kCGEventLeftMouseDragged, 0, {11, 10}},
        {0.1, kCGEventLeftMouseUp, 0, {11, 10}},    {0.1, kCGEventLeftMouseDown, 0, {12, 11}},  // a double click
        {0.6, kCGEventLeftMouseUp, 0, {12, 11}},    {0.1, kCGEventLeftMouseDown, 0, {12, 11}},  // too late
        {0.1, kCGEventRightMouseDown, 1, {12, 11}}, {0.1, kCGEventLeftMouseDown, 0, {12, 11}},  // another came between
        {0.1, kCGEventLeftMouseDown, 0, {40, 11}},                                              // moved away
    };
    for (const auto& st : steps) {
        stream.inject(makeMouseEvent(st.type, st.at, st.button));
        session.runtime().advance(st.wait);
    }
    auto got = stream.received();
    ASSERT_EQ(got.size(), std::size(steps));
    std::vector<std::pair<int64_t, int64_t>> numbered;
    for (auto& r : got) numbered.push_back({r.event.eventNumber, r.event.clickState});
    // Pairs of event number and click state. Each press takes the next number, whichever button it
    // is; a drag or a release keeps the number and the state of its press, as the first three
    // pairs show.
    const std::vector<std::pair<int64_t, int64_t>> expected = {{1, 1}, {1, 1}, {1, 1}, {2, 2}, {2, 2},
                                                               {3, 1}, {4, 1}, {5, 1}, {6, 1}};
    EXPECT_EQ(numbered, expected);
}

TEST_F(EventStreamTest, CreationFailuresAnswerNone) {
    stream.failTapCreation(true);
    EXPECT_EQ(tap([](TapProxy, uint32_t, Event&) { return true; }), nullptr);
    // The two switches are independent: this one affects sources, and it is turned off again below
    // so that one can be created.
    stream.failSourceCreation(true);
    EXPECT_EQ(events().createSource(SourceState::CombinedSession), nullptr);
    stream.failSourceCreation(false);
    auto source = events().createSource(SourceState::Private);
    ASSERT_NE(source, nullptr);
    // The type set on a source is carried by the keyboard events made from it.
    source->setKeyboardType(43);
    EXPECT_EQ(source->keyboardEvent(0, true).keyboardType, 43);
}

// The hardware's state is what the devices did; the session's is what got
// past the taps, posted modifier keys included.
TEST_F(EventStreamTest, HidAndSessionStatesFollowTheirEvents) {
    // Dropping the press of button 3 is what makes the two states differ: the hardware has it
    // down, the session has not.
    auto t = tap([](TapProxy, uint32_t type, Event&) { return type != kCGEventOtherMouseDown; });
    stream.setKeyboardFlags(kCGEventFlagMaskShift | 0x02);
    stream.inject(mouse(kCGEventOtherMouseDown, 3));
    stream.inject(mouse(kCGEventLeftMouseDown));
    // A posted key changes the session's state but not the hardware's. It adds both the Command
    // mask and 0x08 to the Shift flags already there.
    events().post(TapLocation::Session, makeKeyboardEvent(55, true));  // left Command
    settle();
    EXPECT_TRUE(events().buttonState(SourceState::HidSystem, 3));
    EXPECT_FALSE(events().buttonState(SourceState::CombinedSession, 3));
    EXPECT_TRUE(events().buttonState(SourceState::CombinedSession, 0));
    // A private source shares neither state: no button is down and no flag is set.
    EXPECT_FALSE(events().buttonState(SourceState::Private, 0));
    EXPECT_EQ(events().flagsState(SourceState::HidSystem), kCGEventFlagMaskShift | 0x02);
    EXPECT_EQ(events().flagsState(SourceState::CombinedSession),
              kCGEventFlagMaskShift | 0x02 | kCGEventFlagMaskCommand | 0x08);
    EXPECT_EQ(events().flagsState(SourceState::Private), 0u);

    // The global keyboard call changes the state at once and arrives as a
    // flags change carrying it.
    stream.setKeyboardFlags(0);
    // Command is still held in the session by the post above; clearing the hardware's flags did
    // not release it. Without this release it would show in the state checked below.
    EXPECT_EQ(events().postKeyboardEvent(0, 55, false), kCGErrorSuccess);
    EXPECT_EQ(events().postKeyboardEvent(0, 58, true), kCGErrorSuccess);
    // Read before settle() on purpose: the state has changed although the event has not yet been
    // delivered.
    EXPECT_EQ(events().flagsState(SourceState::CombinedSession), kCGEventFlagMaskAlternate | 0x20);
    settle();
    auto got = stream.received();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.back().route, Route::Keyboard);
    EXPECT_EQ(got.back().event.type, kCGEventFlagsChanged);
    EXPECT_EQ(got.back().event.flags, kCGEventFlagMaskAlternate | 0x20);
}

TEST_F(EventStreamTest, EnabledHotKeysArePerformedAndSwallowed) {
    auto& hotKeys = session.windowServer().hotKeys();
    // Hot key 32 starts disabled, bound to key 126 with Control.
    hotKeys.define(32, false, {0xFFFF, 126, kCGEventFlagMaskControl});
    HotKeyValue v;
    // A hot key that was not defined is an error, not an empty value.
    EXPECT_EQ(platform::hotKeys().value(64, &v), kCGErrorFailure);  // never defined
    ASSERT_EQ(platform::hotKeys().value(32, &v), kCGErrorSuccess);
    EXPECT_EQ(v.virtualKeyCode, 126);

    // Disabled: the key goes to the application.
    events().post(TapLocation::Session, [] {
        Event e = makeKeyboardEvent(126, true);
        e.flags |= kCGEventFlagMaskControl;
        return e;
    }());
    // Rebound and enabled, as the agent does for a moment.
    ASSERT_EQ(platform::hotKeys().setEnabled(32, true), kCGErrorSuccess);
    // The new binding has no modifiers, so the plain key press below is enough to trigger it.
    ASSERT_EQ(platform::hotKeys().setValue(32, {0xFFFF, 232, 0}), kCGErrorSuccess);
    events().post(TapLocation::Session, makeKeyboardEvent(232, true));
    events().post(TapLocation::Session, makeKeyboardEvent(232, false));
    settle();
    // Press and release of key 232 count as one performance.
    ASSERT_EQ(hotKeys.performed().size(), 1u);
    EXPECT_EQ(hotKeys.performed()[0].hotKey, 32);
    // Three key events were posted and one arrives, the press of 126. The release of 232 is
    // swallowed along with its press, so the application does not get half a keystroke.
    EXPECT_EQ(receivedTypes(), (std::vector<uint32_t>{kCGEventKeyDown}));

    hotKeys.failWrites(kCGErrorCannotComplete);
    EXPECT_EQ(platform::hotKeys().setEnabled(32, false), kCGErrorCannotComplete);
    // A failed write leaves the setting as it was.
    EXPECT_TRUE(platform::hotKeys().isEnabled(32));
}

TEST_F(EventStreamTest, CursorFollowsMouseEventsAndRecordsWarps) {
    stream.inject(makeMouseEvent(kCGEventMouseMoved, {30, 40}, 0));
    stream.inject(makeScrollWheelEvent(ScrollUnit::Line, 1, 1));  // not a mouse event: stays
    settle();
    EXPECT_EQ(cursor().position(), (Point{30, 40}));
    // A warp takes effect at once; no settle() is needed before the position is read.
    EXPECT_EQ(cursor().warp({5, 6}), kCGErrorSuccess);
    EXPECT_EQ(cursor().position(), (Point{5, 6}));
    auto& c = session.windowServer().cursor();
    ASSERT_EQ(c.warps().size(), 1u);
    c.setWarpResult(kCGErrorFailure);
    // A refused warp returns its error and leaves the cursor at (5, 6).
    EXPECT_EQ(cursor().warp({0, 0}), kCGErrorFailure);
    EXPECT_EQ(cursor().position(), (Point{5, 6}));
}

// A device's report is handled before the event the system makes of it, so
// the agent has seen the report when its tap sees the event.
TEST_F(EventStreamTest, ReportComesBeforeItsEvent) {
    auto plugged = sim::plugUsbMouse(session.devices(), 3);
    const IOObject service = session.devices().handle(plugged.interfaces[0].hidDevice);
    auto device = registry().createHidDevice(service);
    // The service was needed to create the device and is released before the check for null, so it
    // is given back even when creation fails.
    registry().release(service);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->open(kIOHIDOptionsTypeNone), kIOReturnSuccess);
    device->scheduleWithRunLoop();
    std::vector<std::string> order;
    // Reports are delivered through this buffer, so it must live as long as they can arrive.
    uint8_t buffer[64];
    device->registerInputReportCallback(
        buffer, sizeof buffer, [&](IOReturn, HidDevice&, uint32_t, uint32_t, const uint8_t*, size_t, uint64_t time) {
            order.push_back("report@" + std::to_string(time));
        });
    auto t = tap([&](TapProxy, uint32_t, Event& e) {
        order.push_back("event@" + std::to_string(e.timestamp));
        return true;
    });
    // Computed before the clock moves: the machine time half a second from now, which the report
    // and both events must carry.
    const std::string at = std::to_string(platform::clock().machineTime() + secondsToMachine(0.5, 1, 1));
    // Due at the same instant as the reported press but queued first. It must come out ahead of
    // the report, which shows that a report precedes its own event and not everything else in the
    // pass.
    stream.injectAfter(0.5, mouse(kCGEventMouseMoved));  // in the same pass, before
    stream.injectWithReport(
        0.5, [plugged] { plugged.sendPointer({.buttons = 1}); }, mouse(kCGEventLeftMouseDown));
    session.runtime().advance(1.0);
    // All three times are equal, so the order of the entries is the only thing that tells which
    // was handled first.
    EXPECT_EQ(order, (std::vector<std::string>{"event@" + at, "report@" + at, "event@" + at}));
    device->close(kIOHIDOptionsTypeNone);
}

}  // namespace
