// Actions by kind on the simulated session: what the front application
// receives (or the window server and the workspace record) for a press and
// release of a button carrying each kind, with and without modifier keys held.

#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "settings/kinds/scroll.h"
#include "settings/kinds/shortcut.h"
#include "settings/kinds/system_music_mission.h"
#include "sim/hot_keys.h"
#include "sim/virtual_clock.h"

using namespace platform;

namespace qvtest {
namespace {

// Drives the agent from simulated mouse reports and checks what comes out the other end. A test
// stores actions on the one plugged mouse and feeds reports through step(). It then reads the
// event stream, the window server's hot key record or the workspace's frontmost application. The
// two tests at the end skip the reports and hand built events straight to the controller. All
// cases of a table run in one session, so each pass clears the records it reads before sending
// input.
class ActionKinds : public EngineFixture {
protected:
    // The mouse is plugged in and both applications are running before the agent starts.
    // onlyDevice() is asked last, because the device object it returns belongs to the started
    // agent.
    void SetUp() override {
        EngineFixture::SetUp();
        plugged = sim::plugUsbMouse(session.devices(), 5);
        editor = ws().launch("com.example.editor", "Editor");
        other = ws().launch("com.example.viewer", "Viewer");
        ws().setFrontmost(editor);
        startAgent();
        mouse = &onlyDevice();
    }
    sim::Workspace& ws() { return session.system().workspace(); }
    // Schedules the report and advances by the same delay, so it has been delivered when step()
    // returns. Calls therefore chain: step(0.1, press) then step(0.1, {}) puts the press at 0.1 s
    // and the release at 0.2 s, since an empty report has no button down.
    void step(double delay, sim::PointerReport report) {
        input.after(delay, plugged, report);
        advance(delay);
    }

    // Keeps only the hot key numbers, in the order performed since the last clearPerformed().
    // Comparing the whole vector thus checks count and order at once.
    std::vector<int32_t> hotKeysPerformed() {
        std::vector<int32_t> out;
        for (const auto& p : session.windowServer().hotKeys().performed()) out.push_back(p.hotKey);
        return out;
    }

    sim::PluggedDevice plugged;
    MouseClass* mouse = nullptr;
    pid_t editor = 0, other = 0;
};

Dictionary switcherFunc(const char* op) {
    Dictionary f;
    f["Selector"] = "Application Switcher";
    f["Switcher Op"] = op;
    return f;
}

TEST_F(ActionKinds, PressAndReleaseOfEachKindWithAndWithoutHeldModifiers) {
    constexpr uint64_t kShift = kCGEventFlagMaskShift;
    // An ASSERT_ that fails inside check returns from that lambda only, so the loop goes on with
    // the remaining cases.
    struct Case {
        const char* what;
        Dictionary func;
        // Checks what arrived; shift says whether the user held Shift.
        std::function<void(bool shift)> check;
    };
    const std::vector<Case> cases = {
        {"System Control Zoom In types its hot key", QV756funcWithSystemOp("Zoom In"),
         [this](bool) { EXPECT_EQ(hotKeysPerformed(), std::vector<int32_t>{17}); }},
        {"Mission Control Desktop types its hot key", QV764funcWithMissionOp("Desktop"),
         [this](bool) { EXPECT_EQ(hotKeysPerformed(), std::vector<int32_t>{36}); }},
        {"Music Control Play: a media key press and release carrying the held flags", QV762funcWithMusicOp("Play"),
         [this](bool shift) {
             // Both events carry 16 in the upper half of data1, and the lower half tells press
             // from release: 0x100A00, then 0x100B00.
             const auto media = receivedOf(kCGEventSystemDefined);
             ASSERT_EQ(media.size(), 2u);
             EXPECT_EQ(media[0].event.data1, (int64_t{16} << 16) | 0x0A00);
             EXPECT_EQ(media[1].event.data1, (int64_t{16} << 16) | 0x0B00);
             EXPECT_EQ((media[0].event.flags & kShift) != 0, shift);
         }},
        {"Application Switcher Next Application brings the next one to the front", switcherFunc("Next Application"),
         [this](bool) { EXPECT_EQ(ws().frontmostApplication()->pid, other); }},
        {"Scroll Up scrolls the stored lines up while held",
         QV752funcWithScrollDir("Up", false, 0, false, "", "", false, 0.5, "2"),
         [this](bool shift) {
             // Scrolling repeats while the button is down, so the number of events is left open
             // and only the first is examined. Its line delta is the stored "2", on index 0, the
             // vertical axis.
             const auto scrolls = receivedOf(kCGEventScrollWheel);
             ASSERT_FALSE(scrolls.empty());
             EXPECT_EQ(scrolls[0].event.lineDelta[0], 2);
             EXPECT_EQ((scrolls[0].event.flags & kShift) != 0, shift);
         }},
        {"Double Click: two left clicks counting their click state",
         [] {
             Dictionary f;
             f["Selector"] = "Click";
             f["Click Op"] = "Double Click";
             return f;
         }(),
         [this](bool shift) {
             // Gathers downs and ups in one list, because receivedOf() for each type would lose
             // how they interleave. The click state has to run 1, 1, 2, 2 for the second pair to
             // count as a double click.
             std::vector<std::pair<uint32_t, int64_t>> got;
             for (const auto& r : stream().received())
                 if (r.event.type == kCGEventLeftMouseDown || r.event.type == kCGEventLeftMouseUp) {
                     got.emplace_back(r.event.type, r.event.clickState);
                     EXPECT_EQ((r.event.flags & kShift) != 0, shift);
                 }
             EXPECT_EQ(got, (std::vector<std::pair<uint32_t, int64_t>>{{kCGEventLeftMouseDown, 1},
                                                                       {kCGEventLeftMouseUp, 1},
                                                                       {kCGEventLeftMouseDown, 2},
                                                                       {kCGEventLeftMouseUp, 2}}));
         }},
    };
    for (const Case& c : cases) {
        for (const bool shift : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (shift ? ", Shift held" : ""));
            // The Application Switcher case leaves the viewer in front. Without this reset its
            // Shift pass would start from the viewer, and with two applications the next one would
            // be the editor instead of the expected viewer.
            ws().setFrontmost(editor);
            runPending();
            giveActions(*mouse, {action(bit(3), "", c.func)});
            stream().setKeyboardFlags(shift ? kShift : 0);
            // Both records accumulate. Left alone, the Shift pass of Zoom In would read {17, 17}
            // instead of {17}.
            stream().clearReceived();
            session.windowServer().hotKeys().clearPerformed();
            advance(1.0);  // apart from the last click
            step(0.1, {.buttons = btn(3)});
            step(0.1, {});
            // Leaves time for events posted after the release, such as the rest of a double click,
            // before anything is checked.
            advance(0.5);
            c.check(shift);
            // Holds for the whole table because no kind in it produces this event type itself; one
            // found here could only be the physical button leaking through.
            EXPECT_TRUE(receivedOf(kCGEventOtherMouseDown).empty()) << "the button's own click is suppressed";
        }
    }
}

TEST_F(ActionKinds, RollsByKind) {
    struct Case {
        const char* what;
        Dictionary func;
        // Each notch is sent after its own delay, so the delays are the gaps between notches. In
        // the pause case, 0.1, 0.4, 0.4, 0.1, both 0.4 s gaps restart the count at one, and only
        // the last notch comes soon enough to be a second one: one key down.
        std::vector<std::pair<double, int32_t>> notches;  // delay, wheel
        std::function<void()> check;
    };
    const auto keyDowns = [this] { return receivedOf(kCGEventKeyDown).size(); };
    // The key is written only to turn continuous off. The continuous case relies on what the
    // builder stores by default.
    const auto shortcut = [](bool continuous) {
        Dictionary f = QV754funcWithShortcutOp("Enter Key", "com.apple.keylayout.US", 40, "c", "", 8, 0, "0", false);
        if (!continuous) f["Shortcut Continuous"] = false;
        return f;
    };
    const std::vector<Case> cases = {
        {"Scroll Left in speed mode on Roll Down: horizontal and positive",
         QV752funcWithScrollDir("Left", false, 0, false, "", "", false, 0, ""),
         {{0.1, -1}},
         [this] {
             // Index 1 is the horizontal axis. Only the sign is checked there, while the vertical
             // delta must be exactly zero.
             const auto scrolls = receivedOf(kCGEventScrollWheel);
             ASSERT_EQ(scrolls.size(), 1u);
             EXPECT_EQ(scrolls[0].event.lineDelta[0], 0);
             EXPECT_GT(scrolls[0].event.lineDelta[1], 0);
         }},
        {"a shortcut fires once a roll, on its second notch",
         shortcut(false),
         {{0.1, -1}, {0.1, -1}, {0.1, -1}, {0.1, -1}},
         [&] { EXPECT_EQ(keyDowns(), 1u); }},
        {"a pause of more than 0.3 s starts counting again",
         shortcut(false),
         {{0.1, -1}, {0.4, -1}, {0.4, -1}, {0.1, -1}},
         [&] { EXPECT_EQ(keyDowns(), 1u); }},
        {"a continuous shortcut fires every notch",
         shortcut(true),
         {{0.1, -1}, {0.1, -1}, {0.1, -1}},
         [&] { EXPECT_EQ(keyDowns(), 3u); }},
        {"Mission Control moves a space each notch",
         QV764funcWithMissionOp("Move Right a Space"),
         {{0.1, -1}, {0.1, -1}},
         [this] {
             EXPECT_EQ(hotKeysPerformed(), (std::vector<int32_t>{81, 81}));
         }},
        {"Music Control Next clicks its media key each notch",
         QV762funcWithMusicOp("Next"),
         {{0.1, -1}, {0.1, -1}},
         [this] { EXPECT_EQ(receivedOf(kCGEventSystemDefined).size(), 4u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The button mask is 0, so the action is bound to the wheel alone; a wheel value of -1 is
        // a notch of Roll Down.
        giveActions(*mouse, {action(0, "Roll Down", c.func)});
        // Longer than the 0.3 s pause that restarts a roll, so notches of the previous case cannot
        // count towards this one.
        advance(1.0);
        stream().clearReceived();
        session.windowServer().hotKeys().clearPerformed();
        for (const auto& [delay, wheel] : c.notches) step(delay, {.wheel = wheel});
        advance(0.5);
        c.check();
    }
}

TEST_F(ActionKinds, ClickSelectedByCommandLeavesCommandOutWhileAPlainOneKeepsTheHeldKeys) {
    // Holds the general Command flag together with the bit for the left key, since the first
    // action is stored for left Command specifically.
    constexpr uint64_t kCommand = kCGEventFlagMaskCommand | kVT804leftCommand;
    Dictionary secondary;
    secondary["Selector"] = "Click";
    secondary["Click Op"] = "Secondary Click";
    giveActions(*mouse, {VT804ActionClass::tmpActionWithObject(
                             VT804ActionClass::actDicWithButton(bit(3), "", kVT804leftCommand, "", &secondary, ""),
                             controller->managedObjectContext()),
                         click(bit(4), "Middle Click")});
    // commandOut is true when the posted click still carries Command, not when Command has been
    // left out of it.
    struct Case {
        const char* what;
        uint32_t button;
        uint32_t down, up;
        bool commandOut;
    };
    const Case cases[] = {
        {"the action chosen by Command", btn(3), kCGEventRightMouseDown, kCGEventRightMouseUp, false},
        {"an action without modifier keys", btn(4), kCGEventOtherMouseDown, kCGEventOtherMouseUp, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Command is held for both buttons, so the only difference between the cases is whether
        // the action was selected by it.
        stream().setKeyboardFlags(kCommand);
        stream().clearReceived();
        advance(1.0);
        step(0.1, {.buttons = c.button});
        step(0.1, {});
        for (const uint32_t type : {c.down, c.up}) {
            const auto got = receivedOf(type);
            ASSERT_EQ(got.size(), 1u) << "type " << type;
            EXPECT_EQ((got[0].event.flags & kCGEventFlagMaskCommand) != 0, c.commandOut) << "type " << type;
        }
    }
}

TEST_F(ActionKinds, SmoothScrollingDeviceTakesOneTinyEventPerNotchForAnActionThatIsNoSpeedScroll) {
    giveActions(*mouse, {action(0, "Roll Up", QV756funcWithSystemOp("Zoom In"))});
    mouse->defScrollSensFactor = 2.0;
    // Worked through: 0.00 counts. 0.05 is too soon and 0.10 has a zero fixed delta. The line at
    // 0.12 passes, yet the notch's time stays at 0.00, so 0.15 is still too soon while 0.17
    // counts. Had the line moved the time, 0.17 would be only 0.05 s later and be dropped. 0.20 is
    // too soon after 0.17, and 0.40 counts.
    struct Tiny {
        double at;  // seconds after the first
        int64_t line, point;
        double fixed;
    };
    // One notch's worth of tiny events every 0.16 s at most; a zero fixed
    // delta never counts; a whole line always passes without moving the
    // notch's time.
    const Tiny events[] = {
        {0.00, 0, 2, 0.2}, {0.05, 0, 3, 0.3}, {0.10, 0, 1, 0},   {0.12, 1, 10, 1.0},
        {0.15, 0, 2, 0.2}, {0.17, 0, 1, 0.1}, {0.20, 0, 2, 0.2}, {0.40, 0, 4, 0.4},
    };
    advance(1.0);
    // The virtual clock stands still during the loop below; the spacing of the events exists only
    // in their timestamps, counted from this moment.
    const double start = controller->machToSec(session.runtime().clock().machineTime());
    for (const Tiny& t : events) {
        // A click event serves as the blank, and its type and timestamp are overwritten to make it
        // a wheel event.
        Event wheel = controller->clickEvent(0, true);
        wheel.type = kCGEventScrollWheel;
        wheel.timestamp = controller->secToMach(start + t.at);
        // The outcome of each call is ignored on purpose: what counts as a notch shows in the hot
        // keys performed.
        AppControllerClass::RollOut out;
        (void)controller->mouseRollProc(wheel, controller->tapProxy(), 0, t.line, t.point, t.fixed, 0, *mouse, out);
    }
    // The hot keys have to be delivered before the record is read.
    runPending();
    // At 0.00, the line at 0.12, at 0.17, and the larger delta at 0.40.
    EXPECT_EQ(hotKeysPerformed(), (std::vector<int32_t>{17, 17, 17, 17}));
}

TEST_F(ActionKinds, TiltArrivingAsAClickOfButtonThirtyGivesTheStoredClick) {
    // The record is filled in by hand and passed directly, so no stored action or device report
    // takes part in this test.
    _400ActData record{};
    record.sel_ix = kVT400click;
    record.click = {};
    record.click.click_op = 2;  // Middle
    record.click.click_keycode = kVT400noKeycode;
    // The event is rewritten in place: it goes in as button 30 and comes back as a middle button
    // event. That is why the event itself is examined and not the stream.
    Event press = controller->clickEvent(30, true);
    EXPECT_TRUE(
        controller->mouseClickProc(press, controller->tapProxy(), kNSIntegerMax, kVT400press, true, 0, &record, mouse));
    EXPECT_EQ(press.type, kCGEventOtherMouseDown);
    EXPECT_EQ(press.buttonNumber, 2);
    // Uses the same record as the press, so that down and up name the same button, 2.
    Event release = controller->clickEvent(30, false);
    EXPECT_TRUE(controller->mouseClickProc(release, controller->tapProxy(), kNSIntegerMax, kVT400release, false, 0,
                                           &record, mouse));
    EXPECT_EQ(release.type, kCGEventOtherMouseUp);
    EXPECT_EQ(release.buttonNumber, 2);
}

}  // namespace
}  // namespace qvtest
