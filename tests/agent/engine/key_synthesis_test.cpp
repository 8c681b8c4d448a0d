// What the frontmost application receives when the agent types keys: the
// shortcut's modifiers pressed only where nobody holds them, released in the
// reverse order, the key repeating while held, macros at their times, the
// delayed release of a click's modifiers, and a shortcut recorded under one
// layout typed under another.

#include <ostream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "platform/keyboard/key_codes.h"
#include "platform/runtime/run_loop.h"
#include "settings/kinds/shortcut.h"
#include "settings/modifier_keys.h"
#include "sim/keyboard.h"

namespace qvtest {
namespace {

using platform::TapProxy;

// Exercises the controller's key-typing calls directly and compares what the simulated event
// stream received with an expected list of Key records. SetUp starts the agent, keeps its tap
// proxy for calls that take one, and empties the stream; a test then presses, moves virtual time
// with advance() and releases. keys() turns the raw events into Key values and can give their
// times relative to start, which a timed test sets just before its first press. Received events
// accumulate, so a test with several phases clears the stream between them. A shortcut's press and
// release must share one record, because the press leaves state in it that the release uses up.
constexpr uint64_t kShift = kQV704flagShift, kControl = kQV704flagControl, kOption = kQV704flagOption,
                   kCommand = kQV704flagCommand;
// Holds a side bit besides the general Shift mask, as a real held key would. Expected lists name
// kShift alone, since keys() keeps just bits 16 to 20 of the flags.
constexpr uint64_t kUserShift = kShift | kVT804leftShift;  // the left Shift key, held by the user
constexpr uint16_t kA = 0, kC = 8, kV = 9, kZ = 6, kY = 16;
constexpr uint16_t kCmdKey = 55, kShiftKey = 56, kOptionKey = 58, kControlKey = 59;
const std::string kUS = "com.apple.keylayout.US";
const std::string kGerman = "com.apple.keylayout.German";

// One received key or modifier event, reduced to what the tests compare. The field order matters,
// because the expected tables fill it by position.
struct Key {
    bool down;
    uint16_t keyCode;
    uint64_t flags;  // the four modifier masks only
    sim::Route route;
    // Defaults to false so that expected lists spell it out just for events made by the repeat
    // loop.
    bool repeat = false;
    // Compares all five fields, so an event with the right key but the wrong route or repeat mark
    // still fails a test.
    friend bool operator==(const Key&, const Key&) = default;
    // GoogleTest prints mismatched lists through this operator. The stream goes back to decimal
    // after the flags, otherwise the route and later numbers would print in hexadecimal.
    friend std::ostream& operator<<(std::ostream& os, const Key& k) {
        return os << "{" << (k.down ? "down " : "up ") << k.keyCode << std::hex << " flags 0x" << k.flags << std::dec
                  << " route " << int(k.route) << (k.repeat ? " repeat" : "") << "}";
    }
};

class KeySynthesisTest : public EngineFixture {
protected:
    // The agent must be running before its tap proxy is asked for. A failed ASSERT here keeps the
    // test body from running with an empty proxy. Clearing comes last, so that events from
    // start-up don't count.
    void SetUp() override {
        EngineFixture::SetUp();
        startAgent();
        proxy = controller->tapProxy();
        ASSERT_TRUE(proxy);
        stream().clearReceived();
    }
    // Key and modifier events received, and when.
    std::vector<Key> keys(std::vector<double>* times = nullptr) {
        // Lets queued work finish first, so that events still on their way are part of the result.
        runPending();
        std::vector<Key> out;
        for (const auto& r : stream().received()) {
            const uint32_t t = r.event.type;
            if (t != platform::kCGEventKeyDown && t != platform::kCGEventKeyUp && t != platform::kCGEventFlagsChanged)
                continue;
            bool down = t == platform::kCGEventKeyDown;
            // A flags-changed event has no direction of its own; it is read from the flags. Key 55
            // with the Command flag set counts as down, and the same key with flags 0 counts as
            // up.
            if (t == platform::kCGEventFlagsChanged)
                down = (r.event.flags & platform::modifierKeyFlags(r.event.keyCode)) != 0;
            // 0x1F0000 keeps bits 16 to 20, which on macOS are Caps Lock, Shift, Control, Option
            // and Command. Side bits and other flags are dropped, so expected values need just the
            // general masks.
            out.push_back({down, r.event.keyCode, r.event.flags & 0x1F0000, r.route, r.event.autorepeat != 0});
            // The times run parallel to the returned list. With start left at 0 they are absolute.
            if (times) times->push_back(r.time - start);
        }
        return out;
    }
    // Builds a shortcut as if recorded on the US layout with keyboard type 40. Layout and
    // character are passed by address, so the strings have to outlive the record; the file
    // constant and the fixture's members do.
    _400ActData shortcut(uint16_t keyCode, uint64_t modkeys, const std::string* character) {
        _400ActData d{};
        d.sel_ix = kVT400shortcut;
        d.shortcut.shortcut_kblayout = &kUS;
        d.shortcut.shortcut_kbtype = 40;
        d.shortcut.shortcut_character = character;
        d.shortcut.shortcut_keycode = keyCode;
        d.shortcut.shortcut_modkeys = modkeys;
        // 0xFFFF means that no key is down for this record. A press replaces it with the key code
        // really typed, and the release sets it back.
        d.shortcut.shortcut_new_keycode = 0xFFFF;
        return d;
    }
    void expectTimes(const std::vector<double>& got, const std::vector<double>& want) {
        // Stops before the loop could index past the shorter list. It leaves this helper alone,
        // and the calling test goes on.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << "event " << i;
    }
    TapProxy proxy;
    double start = 0;
    const std::string a = "a", z = "z", c = "c", v = "v";
};

// The expected route depends on the call: Tap for a shortcut posted with the proxy, Ses for its
// repeats, for macros and for the key typed into a virtual machine, Kbd for a shortcut without a
// key.
constexpr auto Tap = sim::Route::ThroughTap;
constexpr auto Ses = sim::Route::Session;
constexpr auto Kbd = sim::Route::Keyboard;

TEST_F(KeySynthesisTest, ShortcutPressesOnlyTheModifiersNobodyHoldsAndReleasesThemInReverse) {
    struct Case {
        const char* name;
        // modkeys is what the shortcut asks for and userHolds what is physically down. Events are
        // expected just for the difference.
        uint64_t modkeys;
        uint64_t userHolds;
        std::vector<Key> press, release;
    };
    // Modifiers go down in the order Shift, Control, Option, Command, and each event's flags
    // include the ones before it. For Command-Option, key 58 carries Option, key 55 Option and
    // Command, then a carries both; on release a still has both, key 55 leaves Option and key 58
    // leaves 0. With Shift held by the user, key 56 appears in neither list and kShift stays set
    // after Command goes up.
    const std::vector<Case> cases = {
        {"plain key", 0, 0, {{true, kA, 0, Tap}}, {{false, kA, 0, Tap}}},
        {"Command-Option",
         kCommand | kOption,
         0,
         {{true, kOptionKey, kOption, Tap},
          {true, kCmdKey, kOption | kCommand, Tap},
          {true, kA, kOption | kCommand, Tap}},
         {{false, kA, kOption | kCommand, Tap}, {false, kCmdKey, kOption, Tap}, {false, kOptionKey, 0, Tap}}},
        {"Command-Shift while the user holds Shift",
         kCommand | kShift,
         kUserShift,
         {{true, kCmdKey, kShift | kCommand, Tap}, {true, kA, kShift | kCommand, Tap}},
         {{false, kA, kShift | kCommand, Tap}, {false, kCmdKey, kShift, Tap}}},
        {"all four",
         kCommand | kShift | kOption | kControl,
         0,
         {{true, kShiftKey, kShift, Tap},
          {true, kControlKey, kShift | kControl, Tap},
          {true, kOptionKey, kShift | kControl | kOption, Tap},
          {true, kCmdKey, kShift | kControl | kOption | kCommand, Tap},
          {true, kA, kShift | kControl | kOption | kCommand, Tap}},
         {{false, kA, kShift | kControl | kOption | kCommand, Tap},
          {false, kCmdKey, kShift | kControl | kOption, Tap},
          {false, kOptionKey, kShift | kControl, Tap},
          {false, kControlKey, kShift, Tap},
          {false, kShiftKey, 0, Tap}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        stream().clearReceived();
        // The same record serves the press and the release, so the release can find the key that
        // the press typed.
        _400ActData record = shortcut(kA, k.modkeys, &a);
        // A delay of 65535 seconds keeps the repeat from starting during the test.
        controller->postKeyForShortcut(&record, k.userHolds, true, proxy, 65535, 0);
        EXPECT_EQ(keys(), k.press);
        EXPECT_EQ(record.shortcut.shortcut_new_keycode, kA);
        stream().clearReceived();
        controller->postKeyForShortcut(&record, k.userHolds, false, proxy, 65535, 0);
        EXPECT_EQ(keys(), k.release);
        EXPECT_EQ(record.shortcut.shortcut_new_keycode, 0xFFFF);
        // Counts just the modifiers pressed by the agent, so it is zero after the release even in
        // the case where the user still holds Shift.
        EXPECT_EQ(controller->virKBModkeys.load(), 0u);
    }
}

TEST_F(KeySynthesisTest, ModifierOnlyShortcutGoesThroughTheGlobalKeyboardCall) {
    // Key code 0xFFFF with no character makes a shortcut that consists of modifiers alone.
    _400ActData record = shortcut(0xFFFF, kCommand | kShift, nullptr);
    controller->postKeyForShortcut(&record, 0, true, proxy, 65535, 0);
    controller->postKeyForShortcut(&record, 0, false, proxy, 65535, 0);
    const auto got = keys();
    // Has to be fatal, because the lines below index four entries.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].keyCode, kShiftKey);
    EXPECT_EQ(got[1].keyCode, kCmdKey);
    EXPECT_EQ(got[2].keyCode, kCmdKey);
    EXPECT_EQ(got[3].keyCode, kShiftKey);
    // The proxy was passed in, yet the events take the keyboard route.
    for (const auto& k : got) EXPECT_EQ(k.route, Kbd);
    EXPECT_TRUE(got[0].down && got[1].down && !got[2].down && !got[3].down);
    EXPECT_EQ(controller->virKBModkeys.load(), 0u);
}

TEST_F(KeySynthesisTest, HeldShortcutRepeatsAfterTheDelayAndEndsWithARepeatKeyUp) {
    start = session.runtime().now();
    _400ActData record = shortcut(kA, kCommand, &a);
    controller->postKeyForShortcut(&record, 0, true, proxy, 0.5, 0.1);
    // Repeats fall due at 0.5, 0.6 and 0.7; the release at 0.75 comes before the one at 0.8.
    advance(0.75);
    controller->postKeyForShortcut(&record, 0, false, proxy, 0.5, 0.1);
    std::vector<double> t;
    const auto got = keys(&t);
    // The repeat loop posts to the session and marks its events. When it has repeated at least
    // once, the release first ends it with a marked key-up without flags, then sends the ordinary
    // key-up and Command's key-up through the tap.
    const std::vector<Key> want = {
        {true, kCmdKey, kCommand, Tap},  {true, kA, kCommand, Tap},       {true, kA, kCommand, Ses, true},
        {true, kA, kCommand, Ses, true}, {true, kA, kCommand, Ses, true}, {false, kA, 0, Ses, true},
        {false, kA, kCommand, Tap},      {false, kCmdKey, 0, Tap},
    };
    EXPECT_EQ(got, want);
    expectTimes(t, {0, 0, 0.5, 0.6, 0.7, 0.75, 0.75, 0.75});
    // Pressed again at once, it waits the delay again; released before
    // that: no repeat, so no extra key-up.
    stream().clearReceived();
    controller->postKeyForShortcut(&record, 0, true, proxy, 0.5, 0.1);
    advance(0.3);
    controller->postKeyForShortcut(&record, 0, false, proxy, 0.5, 0.1);
    // Runs well past the 0.5 s delay, so a repeat that outlived the release would show up.
    advance(1.0);
    // Command down, a down, a up, Command up.
    EXPECT_EQ(keys().size(), 4u);
}

TEST_F(KeySynthesisTest, ButtonShortcutRepeatsAtTheSystemsKeyRepeatAndATiltNoSoonerThanAfterSixTenths) {
    // The system's own delay and interval. The click calls below pass neither, so the expected
    // times must come from here.
    session.devices().setKeyRepeat(0.25, 0.05);
    struct Case {
        uint64_t scrollIX;
        std::vector<double> times;  // key-downs of a held for 0.72 s
    };
    // The first case has no scroll index and stands for a button: repeats start after the system's
    // 0.25 s. With index 6, the tilt, the first repeat waits until 0.60 and then follows the same
    // 0.05 s interval. Held for 0.72 s, both end at 0.70, ahead of the one due at 0.75.
    const Case cases[] = {{kNSIntegerMax, {0, 0.25, 0.30, 0.35, 0.40, 0.45, 0.50, 0.55, 0.60, 0.65, 0.70}},
                          {6, {0, 0.60, 0.65, 0.70}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.scrollIX);
        stream().clearReceived();
        start = session.runtime().now();
        _400ActData record = shortcut(kA, 0, &a);
        record.shortcut.shortcut_count = 1;
        record.operation.scroll_ix = k.scrollIX;
        controller->shortcutClickProc(proxy, kVT400press, 0, record);
        advance(0.72);
        controller->shortcutClickProc(proxy, kVT400release, 0, record);
        std::vector<double> t, downs;
        // The shortcut has no modifiers, so every down event here belongs to the a key.
        const auto got = keys(&t);
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i].down) downs.push_back(t[i]);
        expectTimes(downs, k.times);
        EXPECT_FALSE(got.back().down);
        advance(0.1);  // the loop ends
    }
}

TEST_F(KeySynthesisTest, TwoQuickCommandClicksKeepCommandDownUntilAfterTheLastRelease) {
    start = session.runtime().now();
    auto clickWithCommand = [&] {
        // Withdraws a release still pending from the previous click before pressing again. The
        // first click's release is scheduled at 0.03 and due at 0.13; the second click cancels it
        // at 0.08.
        controller->cancelReleaseModkeys(kCommand);
        (void)controller->postModkeys(kCommand, 0, 0, true, TapProxy{}, false);
        advance(0.03);
        (void)controller->delayReleaseModkeys(kCommand, 0);
    };
    clickWithCommand();
    advance(0.05);
    clickWithCommand();
    advance(0.3);
    std::vector<double> t;
    const auto got = keys(&t);
    std::vector<double> cmdTimes;
    std::vector<bool> cmdDowns;
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i].keyCode != kCmdKey) continue;
        cmdTimes.push_back(t[i]);
        cmdDowns.push_back(got[i].down);
    }
    // The press, a key-down before each release's click, then one key-up.
    EXPECT_EQ(cmdDowns, (std::vector<bool>{true, true, true, false}));
    // The second click begins at 0.08 and sends no new press, since Command is still down. The
    // key-downs at 0.03 and 0.11 come with the two scheduled releases, and the key-up follows 0.1
    // s after the last one.
    expectTimes(cmdTimes, {0, 0.03, 0.11, 0.21});
    EXPECT_EQ(controller->virKBModkeys.load(), 0u);
}

TEST_F(KeySynthesisTest, ReleasingTheAgentsModifiersLeavesNoneDown) {
    (void)controller->postModkeys(kCommand | kOption, 0, 0, true, TapProxy{}, false);
    (void)controller->delayReleaseModkeys(kCommand, 0);
    // Same target as the pending release but another name, to prove that the cancellation picks
    // out its own work and doesn't sweep away all that the controller has queued.
    const platform::PerformKey other{controller.get(), "other work", {}};
    bool otherRan = false;
    platform::mainLoop().performAfter(0.1, other, [&] { otherRan = true; });
    // Command has a release pending and Option has none; both must come up now.
    controller->releaseAgentModkeys();
    EXPECT_EQ(controller->virKBModkeys.load(), 0u);
    // Delivers and discards the key-ups just posted, so whatever keys() finds later was sent after
    // them.
    runPending();
    stream().clearReceived();
    advance(0.2);
    // The pending release went with the others; the controller's other work did not.
    EXPECT_TRUE(keys().empty());
    EXPECT_TRUE(otherRan);
}

TEST_F(KeySynthesisTest, ShortcutTypedWhileAVirtualMachineIsFrontSendsTheKeyToTheSession) {
    platform::RunningApplication vm;
    vm.pid = 4242;
    vm.bundleIdentifier = "com.vmware.fusion";
    vm.localizedName = "VMware Fusion";
    // Tells the controller directly which application came to the front, as no real activation
    // takes place.
    controller->foremostAppActivated(vm);
    runPending();
    stream().clearReceived();
    _400ActData record = shortcut(kA, kCommand, &a);
    controller->postKeyForShortcut(&record, 0, true, proxy, 65535, 0);
    // The press notes in the record that its modifiers went by the proxy while the key did not.
    // The release clears the note.
    EXPECT_TRUE(record.shortcut.shortcut_mod_proxy);
    controller->postKeyForShortcut(&record, 0, false, proxy, 65535, 0);
    // Each by its own route, so the application's order follows the routes.
    std::vector<Key> got = keys();
    std::vector<Key> letters, modifiers;
    // The two routes give no common order, so letters and modifiers are compared apart, each in
    // its own order.
    for (const Key& k : got) (k.keyCode == kA ? letters : modifiers).push_back(k);
    EXPECT_EQ(letters, (std::vector<Key>{{true, kA, kCommand, Ses}, {false, kA, kCommand, Ses}}));
    EXPECT_EQ(modifiers, (std::vector<Key>{{true, kCmdKey, kCommand, Tap}, {false, kCmdKey, 0, Tap}}));
    EXPECT_FALSE(record.shortcut.shortcut_mod_proxy);
}

TEST_F(KeySynthesisTest, MacroOnAWheelRunsOnceAtItsTimes) {
    start = session.runtime().now();
    // Each entry is a step: a key with its modifiers, or a wait whose last argument gives the
    // seconds.
    const std::vector<platform::Dictionary> list = {
        QV754::shortcutWithOp("Enter Key", kUS, 40, "c", "", kC, kCommand, "0"),
        QV754::shortcutWithOp("Wait", "", 0, "", "", 0xFFFF, 0, "0.5"),
        QV754::shortcutWithOp("Enter Key", kUS, 40, "v", "", kV, kCommand, "0"),
    };
    controller->postKeyMacro(list, 0, true, 65535, 0);
    // Released at once, yet the started pass runs to its end, as a wheel notch has no holding
    // time.
    controller->postKeyMacro(list, 0, false, 65535, 0);
    advance(2.0);
    std::vector<double> t;
    const auto got = keys(&t);
    // postKeyMacro takes no proxy, so everything goes to the session. Each step presses and
    // releases Command for itself instead of keeping it down across the wait.
    const std::vector<Key> want = {
        {true, kCmdKey, kCommand, Ses}, {true, kC, kCommand, Ses}, {false, kC, kCommand, Ses}, {false, kCmdKey, 0, Ses},
        {true, kCmdKey, kCommand, Ses}, {true, kV, kCommand, Ses}, {false, kV, kCommand, Ses}, {false, kCmdKey, 0, Ses},
    };
    EXPECT_EQ(got, want);
    // A 0.03 s gap follows each step: c at 0, gap to 0.03, wait to 0.53, gap to 0.56, then v.
    expectTimes(t, {0, 0, 0, 0, 0.56, 0.56, 0.56, 0.56});
}

TEST_F(KeySynthesisTest, HeldMacroRepeatsUntilAMousePressStopsItAtItsWait) {
    start = session.runtime().now();
    const std::vector<platform::Dictionary> list = {
        QV754::shortcutWithOp("Enter Key", kUS, 40, "c", "", kC, 0, "0"),
        QV754::shortcutWithOp("Wait", "", 0, "", "", 0xFFFF, 0, "0.5"),
    };
    controller->postKeyMacro(list, 0, true, 0.25, 0.1);
    // Pass 1: c at 0, wait to 0.53, gap to 0.56; then 0.25 - 0.03 more: c at 0.78.
    advance(0.9);
    // At 0.9 the second pass is inside its wait, which began at 0.81 and would last until 1.31.
    controller->shortcutMacroStop = true;
    advance(2.0);
    std::vector<double> t;
    const auto got = keys(&t);
    // Two passes of one key-down and one key-up each; a third pass would add more.
    ASSERT_EQ(got.size(), 4u);
    expectTimes(t, {0, 0, 0.78, 0.78});
    // Released, the next press starts a new run.
    controller->postKeyMacro(list, 0, false, 0.25, 0.1);
    stream().clearReceived();
    controller->postKeyMacro(list, 0, true, 65535, 0);
    advance(1.0);
    // One pass of c. The test doesn't reset shortcutMacroStop, so this also shows that the earlier
    // stop doesn't block a new run.
    EXPECT_EQ(keys().size(), 2u);
}

TEST_F(KeySynthesisTest, ShortcutRecordedUnderOneLayoutIsTypedWithTheKeyOfItsCharacterUnderTheCurrent) {
    ASSERT_TRUE(session.keyboard().install(kGerman));
    // The shortcuts below are recorded as US, so selecting German makes the recorded and current
    // layouts differ.
    ASSERT_TRUE(session.keyboard().select(kGerman));
    struct Case {
        const char* name;
        uint16_t keyCode;
        uint64_t modkeys;
        const std::string* character;
        uint16_t typed;
    };
    const std::string ret = "\r";
    // German swaps y and z: the US z key is 6, but the German z sits on key 16, so Command-Z has
    // to type 16. The a key is 0 on both. Return keeps its key code even though a character was
    // recorded with it.
    const Case cases[] = {
        {"Command-Z moves to the German z", kZ, kCommand, &z, kY},
        {"plain a stays", kA, 0, &a, kA},
        {"a named key is never converted", platform::kVK_Return, kCommand, &ret, platform::kVK_Return},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        stream().clearReceived();
        _400ActData record = shortcut(k.keyCode, k.modkeys, k.character);
        controller->postKeyForShortcut(&record, 0, true, proxy, 65535, 0);
        controller->postKeyForShortcut(&record, 0, false, proxy, 65535, 0);
        std::vector<uint16_t> letters;
        for (const auto& key : keys())
            if (key.keyCode != kCmdKey) letters.push_back(key.keyCode);
        // The key appears twice, for its press and its release, so the converted code must be used
        // for both.
        EXPECT_EQ(letters, (std::vector<uint16_t>{k.typed, k.typed}));
    }
}

TEST_F(KeySynthesisTest, KeySearchFailsWithItsCodes) {
    const auto us = platform::keyboard().find(kUS);
    ASSERT_TRUE(us);
    uint16_t key = 0;
    uint64_t flags = 0;
    // Empty text, characters that aren't printable (a tab, U+F700) and a character that no US key
    // types directly are told apart by their codes.
    EXPECT_EQ(AppControllerClass::getKeycode(&key, &flags, *us, 0, 40, ""), 2021010);
    EXPECT_EQ(AppControllerClass::getKeycode(&key, &flags, *us, 0, 40, "\t"), 2021014);
    EXPECT_EQ(AppControllerClass::getKeycode(&key, &flags, *us, 0, 40, "\xEF\x9C\x80"), 2021014);  // U+F700
    EXPECT_EQ(AppControllerClass::getKeycode(&key, &flags, *us, 0, 40, "\xC3\xBC"), 2021069);      // ü
    // A capital A is found on the a key with Shift. The Shift it needs is added to the Command
    // asked for, and both come back in flags.
    ASSERT_EQ(AppControllerClass::getKeycode(&key, &flags, *us, kCommand, 40, "A"), 0);
    EXPECT_EQ(key, kA);
    EXPECT_EQ(flags, kShift | kCommand);
}

}  // namespace
}  // namespace qvtest
