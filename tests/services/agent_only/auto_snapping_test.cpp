// Automatic cursor snapping on the virtual clock: the loop's passes over
// newly focused windows, the bounce back, the targets, the records that
// apply, and starting, stopping and pausing.

#include "services/agent_only/auto_snapping.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "ax_world.h"
#include "platform/events/event.h"
#include "services/agent_only/cursor_move.h"
#include "settings/snapping.h"
#include "settings/store.h"
#include "sim/cursor.h"
#include "sim/event_stream.h"
#include "sim/runtime.h"
#include "sim/window_server.h"
#include "support/bundles.h"
#include "support/test_home.h"

using namespace platform;
using qvtest::rect;

namespace {

// The dialog spans x 200 to 600 and y 200 to 350, and the button inside it has its centre at (540,
// 312). kStill lies outside the dialog, so the cursor's final position tells plainly whether a
// snap took place.
const Rect kDialogFrame = rect(200, 200, 400, 150);
const Rect kOKFrame = rect(500, 300, 80, 24);
const Point kOKAt = centre(kOKFrame);
const Point kStill{720, 450};

// The loop is started and stopped through free functions, and it runs on the session's virtual
// clock, so it makes no progress until a test calls runPending or advance. Index 2 aims at the
// default button and index 0 stops the loop. Passes come 0.2 s apart and the second one that sees
// a window snaps, so with a jump 0.5 s after a focus change is enough.
class AutoSnapping : public qvtest::AxWorld {
protected:
    AutoSnapping() { mouse.moveTo(kStill); }
    ~AutoSnapping() override {
        // The loop must have let go before the session goes.
        VT841startAutoCursorSnappingToItem(0, false, false);
        // The loop notices a stop at its next pass, so the clock has to move before the check.
        // This body runs while the base class's session still exists, which the loop needs in
        // order to finish.
        session.runtime().advance(1.0);
        EXPECT_FALSE(VT841autoCursorSnappingRunning());
    }

    // Starts the loop and lets its first pass run.
    void start(int64_t index, bool jump = true, bool bounce = false) {
        // Running the pending work does not move the clock, so the first pass falls at time 0,
        // before a test opens its dialog.
        VT841startAutoCursorSnappingToItem(index, jump, bounce);
        session.runtime().runPending();
    }
    // A dialog with an OK button it publishes as its default, focused.
    sim::AXWindow okDialog() {
        sim::AXWindow w = windows.add(pid, {"Alert", kDialogFrame, kAXDialogSubrole, true});
        // The published default button gives target 2 its answer directly, so these tests do not
        // depend on the search by title and place.
        windows.setAttribute(w.window, kAXDefaultButtonAttribute, windows.addButton(w.window, "OK", kOKFrame));
        windows.focus(w.window);
        return w;
    }
    void advance(double seconds) { session.runtime().advance(seconds); }

    // These references are bound before the constructor body runs, which is why that body can
    // already move the mouse.
    sim::Cursor& mouse = session.windowServer().cursor();
    sim::EventStream& stream = session.windowServer().stream();
};

TEST_F(AutoSnapping, NewWindowIsSnappedOnTheSecondPassThatSeesIt) {
    start(2, false);
    okDialog();
    // Passes fall at 0, 0.2 and 0.4 s, so by 0.3 s the dialog has been seen once, which is not
    // enough for a snap.
    advance(0.3);
    EXPECT_EQ(mouse.position(), kStill) << "first seen at 0.2 s";
    // The first 0.1 s reaches the pass at 0.4 s, and the rest leaves 14 glide steps for the cursor
    // to arrive.
    advance(0.1 + 14 * kVT846glideStepSeconds);
    EXPECT_EQ(mouse.position(), kOKAt) << "glided onto the default button after 0.4 s";
    EXPECT_GT(mouse.warps().size(), 1u);

    // The same window stays focused: it is not snapped again.
    mouse.moveTo(kStill);
    // Cleared after the test's own move, so that whatever is recorded in the next second, about
    // five passes, comes from the loop.
    mouse.clearWarps();
    advance(1.0);
    EXPECT_TRUE(mouse.warps().empty());

    // Away and back: a new window again.
    sim::AXWindow other = windows.add(pid, {"Other", rect(0, 0, 100, 100), kAXDialogSubrole, false});
    const AXUIElement dialogWindow = windows.add(pid, {"Again", kDialogFrame, kAXDialogSubrole, false}).window;
    windows.setAttribute(dialogWindow, kAXDefaultButtonAttribute, windows.addButton(dialogWindow, "OK", kOKFrame));
    windows.focus(dialogWindow);
    advance(0.5);
    // This window has no button to aim at. Its focus is enough to make the dialog count as new
    // when it returns, so the loop does not remember a snapped window for good.
    windows.focus(other.window);
    advance(0.5);
    mouse.moveTo(kStill);
    windows.focus(dialogWindow);
    advance(1.0);
    EXPECT_EQ(mouse.position(), kOKAt);
}

// The cursor must rest, with no button pressed, between the pass that first sees a window and the
// one that would snap. In the first case those passes fall at 0.2 and 0.4 s, and the change is
// made between them at 0.25 s.
TEST_F(AutoSnapping, MouseMovedOrButtonDownMeansNoSnap) {
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        bool snaps;
    };
    const Case cases[] = {
        {"still", [] {}, true},
        {"moved 3 px",
         [&] {
             // The straight distance here is about 4.2, yet the snap still happens, while 4 along
             // one axis prevents it. The tolerance therefore applies to x and y separately.
             mouse.moveTo({kStill.x + 3, kStill.y - 3});
         },
         true},
        {"moved 4 px",
         [&] {
             mouse.moveTo({kStill.x, kStill.y + 4});
         },
         false},
        {"button down", [&] { stream.inject(makeMouseEvent(kCGEventLeftMouseDown, kStill, 0)); }, false},
    };
    // One loop serves the cases in turn, so a case must leave neither a pressed button nor an open
    // dialog to the next one.
    start(2);
    for (const Case& c : cases) {
        mouse.moveTo(kStill);
        sim::AXWindow w = okDialog();
        advance(0.25);  // first seen
        c.meanwhile();
        advance(0.2);
        EXPECT_EQ(mouse.position() == kOKAt, c.snaps) << c.name;
        stream.inject(makeMouseEvent(kCGEventLeftMouseUp, mouse.position(), 0));
        windows.close(w.window);
        advance(0.2);
    }
}

TEST_F(AutoSnapping, BounceReturnsTheCursorWhenTheSnappedWindowGoes) {
    struct Case {
        const char* name;
        std::function<void(const sim::AXWindow& w)> goAway;
        bool bounce;
        bool returns;
    };
    const Case cases[] = {
        {"closed", [&](const sim::AXWindow& w) { windows.close(w.window); }, true, true},
        {"minimised", [&](const sim::AXWindow& w) { windows.setMinimized(w.window, true); }, true, true},
        {"cannot complete",
         [&](const sim::AXWindow& w) {
             // The window stays open here; failing to read its minimised state is taken as its
             // having gone.
             windows.setAttributeError(w.window, kAXMinimizedAttribute, kAXErrorCannotComplete);
         },
         true, true},
        {"application hidden", [&](const sim::AXWindow&) { windows.setHidden(pid, true); }, true, true},
        {"still there", [](const sim::AXWindow&) {}, true, false},
        {"without bounce", [&](const sim::AXWindow& w) { windows.close(w.window); }, false, false},
        {"cursor moved off the button first",
         [&](const sim::AXWindow& w) {
             // At x 548 the cursor is still over the button, which reaches from 500 to 580. What
             // cancels the return is that it left the point where the snap put it, not that it
             // left the button.
             mouse.moveTo({kOKAt.x + 8, kOKAt.y});
             windows.close(w.window);
         },
         true, false},
        {"Shift held",
         [&](const sim::AXWindow& w) {
             // Set before the window closes, so that Shift is already down at the pass that finds
             // the window gone.
             stream.setKeyboardFlags(kCGEventFlagMaskShift | 0x02);
             windows.close(w.window);
         },
         true, false},
    };
    for (const Case& c : cases) {
        start(2, true, c.bounce);
        mouse.moveTo(kStill);
        sim::AXWindow w = okDialog();
        advance(0.5);
        ASSERT_EQ(mouse.position(), kOKAt) << c.name;
        const Point before = mouse.position();
        c.goAway(w);
        // Read before the clock moves, so it holds what the case itself did: (548, 312) for the
        // moved cursor and (540, 312) otherwise. Without a return the cursor must still be there
        // 0.5 s later.
        const Point atGoing = mouse.position();
        advance(0.5);
        if (c.returns)
            EXPECT_EQ(mouse.position(), kStill) << c.name;
        else
            EXPECT_EQ(mouse.position(), atGoing == before ? kOKAt : atGoing) << c.name;
        // A fresh start for the next case.
        VT841startAutoCursorSnappingToItem(0, false, false);
        // The stop needs a pass to take effect; without this time the old loop would still be
        // running when the next case starts.
        advance(0.5);
        stream.setKeyboardFlags(0);
        windows.setHidden(pid, false);
        windows.close(w.window);
    }
}

TEST_F(AutoSnapping, EachTargetFindsItsControl) {
    const Rect doc = rect(100, 100, 600, 400);
    struct Case {
        int64_t index;
        std::optional<Point> at;
    };
    // The centres are (560, 462) for Save and (440, 462) for Cancel.
    const Point save = centre(rect(520, 450, 80, 24)), cancel = centre(rect(400, 450, 80, 24));
    const Case cases[] = {
        {2, save},  // no published default: the search
        {3, cancel},
        {4, centre(sim::WindowList::closeButtonFrame(doc))},
        {5, centre(sim::WindowList::minimizeButtonFrame(doc))},
        {6, centre(sim::WindowList::zoomButtonFrame(doc))},
        {7, centre(sim::WindowList::zoomButtonFrame(doc))},  // full screen takes the zoom button
        {8, centre(sim::WindowList::growAreaFrame(doc))},
        {0, std::nullopt},
        {1, std::nullopt},
        {9, std::nullopt},  // the Dock is for the snapping action only
    };
    for (const Case& c : cases) {
        // A sheet-like window that is not a document, so the search takes it.
        sim::AXWindow w = windows.add(pid, {"Sheet", doc, "AXUnknown", true});
        windows.addButton(w.window, "Cancel", rect(400, 450, 80, 24));
        windows.addButton(w.window, "Save", rect(520, 450, 80, 24));
        windows.focus(w.window);
        mouse.moveTo(kStill);
        // The move is called directly, with no loop running. The first call sees the window for
        // the first time and the second moves the cursor, just as two passes would.
        VT841moveCursorToItem(c.index, true, false);
        VT841moveCursorToItem(c.index, true, false);
        // An index without a target must leave the cursor at kStill.
        EXPECT_EQ(mouse.position(), c.at.value_or(kStill)) << c.index;
        windows.close(w.window);
    }

    // A document window's buttons are not searched; the default button it
    // publishes is used.
    for (bool publishes : {false, true}) {
        sim::AXWindow w = windows.add(pid, {"Document", doc});
        const AXUIElement button = windows.addButton(w.window, "Save", rect(520, 450, 80, 24));
        if (publishes) windows.setAttribute(w.window, kAXDefaultButtonAttribute, button);
        windows.focus(w.window);
        mouse.moveTo(kStill);
        VT841moveCursorToItem(2, true, false);
        VT841moveCursorToItem(2, true, false);
        EXPECT_EQ(mouse.position(), publishes ? save : kStill) << publishes;
        windows.close(w.window);
    }
}

TEST_F(AutoSnapping, StartWhileTheLoopFinishesAStopIsKept) {
    start(2);
    advance(0.1);  // the loop sleeps
    // Index 1 has no target and so acts as a stop. Both calls come at 0.1 s, before the loop wakes
    // at 0.2 s, so the later start must cancel the stop instead of being lost with the ending
    // loop.
    VT841startAutoCursorSnappingToItem(1, true, false);
    VT841startAutoCursorSnappingToItem(2, true, false);
    advance(0.5);
    EXPECT_TRUE(VT841autoCursorSnappingRunning());
    okDialog();
    advance(0.5);
    EXPECT_EQ(mouse.position(), kOKAt);

    // A stop ends the loop within one pass; a later start runs a new one.
    VT841startAutoCursorSnappingToItem(0, true, false);
    advance(kVT841pollSeconds);
    EXPECT_FALSE(VT841autoCursorSnappingRunning());
    start(4);
    EXPECT_TRUE(VT841autoCursorSnappingRunning());
}

TEST_F(AutoSnapping, PausedLoopDoesNothingUntilResumed) {
    start(2);
    VT841pauseAutoCursorSnapping(true);
    okDialog();
    advance(1.0);
    EXPECT_EQ(mouse.position(), kStill);
    EXPECT_TRUE(VT841autoCursorSnappingRunning());
    VT841pauseAutoCursorSnapping(false);
    // A dialog that opened during the pause still counts as new afterwards, so it is snapped
    // although it had been focused for a second.
    advance(0.5);
    EXPECT_EQ(mouse.position(), kOKAt);
}

TEST_F(AutoSnapping, WithoutTrustTheLoopDoesNotStart) {
    ax.setTrusted(false);
    start(2);
    EXPECT_FALSE(VT841autoCursorSnappingRunning());
    // Starting the loop checks for trust without showing the system's prompt.
    EXPECT_EQ(ax.prompts(), 0);
    ax.setTrusted(true);
    start(2);
    EXPECT_TRUE(VT841autoCursorSnappingRunning());
}

// The record that applies, from snapping records in a store.
class AutoSnappingRecords : public AutoSnapping {
protected:
    AutoSnappingRecords() {
        bundle = qvtest::makeModelBundle(dir.path());
        Error error;
        EXPECT_EQ(VT814createMOC(dir.path() / "Device.qvsetting", &*bundle, false, &moc, &error), 0);
    }
    // Without a key the record is made from an empty object and becomes the default one. The
    // record is inserted in moc, and the caller gets a plain pointer that it must not delete.
    VT803AppClass* record(std::optional<const char*> key, const char* target) {
        VT803AppClass* r = VT803snapping::insertSnappingAppWithObject(
            key ? VT803AppObject(Dictionary{{"matchingKey", *key}, {"name", *key}}) : VT803AppObject(std::monostate{}),
            moc.get());
        r->setValue("snapping", Value(target));
        return r;
    }
    // Where the cursor ends once a new document window has been seen twice.
    Point snapOnce(const std::vector<VT803AppClass*>* records, const RunningApplication* proc) {
        VT841startAutoCursorSnapping(records, proc);
        session.runtime().runPending();
        mouse.moveTo(kStill);
        sim::AXWindow w = windows.add(pid, {"Doc", rect(100, 100, 600, 400)});
        windows.focus(w.window);
        advance(1.0);  // seen, then a glide of up to 0.2 s
        const Point at = mouse.position();
        windows.close(w.window);
        // Stopping here matters because the base destructor, which also stops the loop, runs after
        // moc and its records are gone.
        VT841startAutoCursorSnappingToItem(0, false, false);
        advance(0.5);
        return at;
    }

    // Members are destroyed in reverse order, so the context goes before the bundle it was given
    // and before the directory holding its file.
    qvtest::TempDir dir;
    std::optional<Bundle> bundle;
    std::unique_ptr<VT814Context> moc;
};

TEST_F(AutoSnappingRecords, MatchingRecordUnlessItDefersToTheDefault) {
    const Rect doc = rect(100, 100, 600, 400);
    const Point close = centre(sim::WindowList::closeButtonFrame(doc));
    const Point minimize = centre(sim::WindowList::minimizeButtonFrame(doc));
    // The key "Mail.app" occurs in the bundle path alone, not in the identifier or the name, so
    // the path is what matches the record.
    auto proc = [](pid_t pid, const char* name) {
        RunningApplication a;
        a.pid = pid;
        a.bundleIdentifier = std::string("com.example.") + name;
        a.localizedName = name;
        a.bundlePath = std::string("/Applications/") + name + ".app";
        return a;
    };
    // These processes serve to choose the record; the window that snapOnce opens belongs to the
    // fixture's editor.
    const RunningApplication mail = proc(700, "Mail"), notes = proc(701, "Notes");

    VT803AppClass* def = record(std::nullopt, VT803snapping::kCloseButton);
    VT803AppClass* own = record("Mail.app", VT803snapping::kMinimizeButton);
    const std::vector<VT803AppClass*> records{own, def};
    EXPECT_EQ(snapOnce(&records, &mail), minimize) << "its own target";
    EXPECT_EQ(snapOnce(&records, &notes), close) << "no record of its own: the default";

    own->setValue("snapping", Value(VT803snapping::kSameAsDefault));
    EXPECT_EQ(snapOnce(&records, &mail), close) << "deferring to the default";

    own->setValue("snapping", Value(VT803snapping::kNone));
    EXPECT_EQ(snapOnce(&records, &mail), kStill) << "its own None";

    EXPECT_EQ(snapOnce(nullptr, &mail), kStill) << "no records";
    // Without a default record in the list, deferring to it leaves no target, and the cursor
    // stays.
    const std::vector<VT803AppClass*> onlyOwn{own};
    own->setValue("snapping", Value(VT803snapping::kSameAsDefault));
    EXPECT_EQ(snapOnce(&onlyOwn, &mail), kStill) << "deferring to no default";

    // The frontmost application when none is given.
    own->setValue("snapping", Value(VT803snapping::kMinimizeButton));
    session.system().workspace().setFrontmost(session.system().workspace().launch(mail));
    EXPECT_EQ(snapOnce(&records, nullptr), minimize);
}

}  // namespace
