// The cursor-snapping action on the simulated session: onto each control of
// the focused window and onto the Dock, back on a second press, the click
// and bounce, and the presses that do nothing.

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "platform/ax/accessibility.h"
#include "sim/accessibility.h"
#include "sim/cursor.h"
#include "sim/window_list.h"

using namespace platform;
using qvtest::EngineFixture;

namespace {

// Rectangles are an origin and a size. Both buttons lie inside the window, which spans x 300 to
// 800 and y 200 to 500. The centre of OK is (725, 462), that of Cancel (625, 462) and that of the
// Dock (720, 875).
const Rect kWindow{{300, 200}, {500, 300}};
const Rect kOK{{680, 450}, {90, 24}};
const Rect kCancel{{580, 450}, {90, 24}};
const Rect kDock{{400, 850}, {640, 50}};
// Outside the window and the Dock, so a return cannot be mistaken for a snap.
const Point kStart{100, 100};

class SnappingAction : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        startAgent();
        focusedDialog();
        // Placing the cursor this way is not recorded as a warp; the last test relies on that when
        // it expects an empty list.
        session.windowServer().cursor().moveTo(kStart);
    }

    // One focused dialog with its title-bar controls, a published default
    // button and a cancel button found only by its title; and the Dock.
    void focusedDialog() {
        auto& ws = session.system().workspace();
        sim::WindowList& windows = session.windowServer().windows();
        dialog = windows.add(ws.launch("com.example.editor", "Editor"), {"Save", kWindow, kAXDialogSubrole, true});
        const AXUIElement ok = windows.addButton(dialog.window, "OK", kOK);
        windows.addButton(dialog.window, "Cancel", kCancel);
        windows.setAttribute(dialog.window, kAXDefaultButtonAttribute, ok);
        windows.focus(dialog.window);
        windows.addDock(ws.launch("com.apple.dock", "Dock", false), kDock);
    }

    // One press of the shortcut. The simulated second that follows lets a glide or a bounce finish
    // before the position is read. Mind the order: jump comes last here but second in the
    // controller's call.
    Point snap(uint64_t target, bool click = false, bool bounce = false, bool jump = true) {
        controller->buttonCursorSnapping(target, jump, click, bounce);
        advance(1.0);
        return cursorAt();
    }
    Point cursorAt() { return session.windowServer().cursor().position(); }

    sim::AXWindow dialog;
};

TEST_F(SnappingAction, EachTargetIsReachedAndASecondPressReturns) {
    using A = sim::WindowList;
    const struct {
        uint64_t target;
        Point expected;
    } cases[] = {
        {2, centre(kOK)},
        {3, centre(kCancel)},
        {4, centre(A::closeButtonFrame(kWindow))},
        {5, centre(A::minimizeButtonFrame(kWindow))},
        {6, centre(A::zoomButtonFrame(kWindow))},
        {7, centre(A::zoomButtonFrame(kWindow))},  // the zoom button also makes a window full screen
        {8, centre(A::growAreaFrame(kWindow))},
        {9, centre(kDock)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // The presses go in pairs: the first leaves kStart and the second returns to it, so each
        // target begins from the same place. After the return op is kNSIntegerMax, which stands
        // for no target.
        EXPECT_EQ(snap(c.target), c.expected);
        EXPECT_EQ(controller->snappingState().op, c.target);
        EXPECT_EQ(snap(c.target), kStart) << "pressed again on the control: back";
        EXPECT_EQ(controller->snappingState().op, kNSIntegerMax);
    }
}

TEST_F(SnappingAction, ReturnsOnlyFromTheSameTargetWithinEightPixels) {
    EXPECT_EQ(snap(2), centre(kOK));
    EXPECT_EQ(snap(2), kStart);
    EXPECT_EQ(snap(2), centre(kOK)) << "the third press snaps again";

    // Moves from (725, 462) to (733, 454), exactly 8 off on both axes, so the limit itself is
    // included.
    session.windowServer().cursor().moveTo({centre(kOK).x + 8, centre(kOK).y - 8});
    EXPECT_EQ(snap(2), kStart) << "the edge of the square still returns";

    EXPECT_EQ(snap(2), centre(kOK));
    // 10 off on one axis is enough to lose the return, though the other axis has not moved.
    session.windowServer().cursor().moveTo({centre(kOK).x + 10, centre(kOK).y});
    EXPECT_EQ(snap(2), centre(kOK)) << "moved away: snaps instead of returning";

    // The cursor is still on OK from target 2, yet a different target does not count as a second
    // press.
    EXPECT_EQ(snap(3), centre(kCancel)) << "another target snaps";
}

TEST_F(SnappingAction, AGlideEndsOnTheControlToo) {
    EXPECT_EQ(snap(4, false, false, /*jump=*/false), centre(sim::WindowList::closeButtonFrame(kWindow)));
    EXPECT_EQ(snap(4, false, false, false), kStart);
}

TEST_F(SnappingAction, ClickWithBounceClicksTheButtonAndComesBack) {
    stream().clearReceived();
    EXPECT_EQ(snap(2, /*click=*/true, /*bounce=*/true), kStart);
    std::vector<sim::Received> clicks;
    // The moves to the button and back are left out, so the test does not depend on how many there
    // are.
    for (const auto& r : stream().received())
        if (r.event.type != kCGEventMouseMoved) clicks.push_back(r);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].event.type, kCGEventLeftMouseDown);
    EXPECT_EQ(clicks[1].event.type, kCGEventLeftMouseUp);
    for (const auto& r : clicks) {
        // The click must land on the button although the cursor is back at kStart by the time
        // snap() returns.
        EXPECT_EQ(r.event.location, centre(kOK));
        EXPECT_EQ(r.event.flags, 0u);
        EXPECT_EQ(r.route, sim::Route::Session);
    }

    stream().clearReceived();
    EXPECT_EQ(snap(3, /*click=*/false, /*bounce=*/true), centre(kCancel)) << "bounce without click stays";
    EXPECT_EQ(seen().size(), 0u);
}

TEST_F(SnappingAction, NothingMovesWithoutATarget) {
    EXPECT_EQ(snap(0), kStart);
    EXPECT_EQ(snap(1), kStart);

    session.accessibility().setTrusted(false);
    EXPECT_EQ(snap(2), kStart) << "not trusted";
    // Trust is given back so that the next check can fail to snap for want of a window alone.
    session.accessibility().setTrusted(true);

    session.windowServer().windows().close(dialog.window);
    EXPECT_EQ(snap(2), kStart) << "no focused window";
    // The position alone would not show a cursor that was moved away and put back; the list of
    // warps does.
    EXPECT_TRUE(session.windowServer().cursor().warps().empty());
}

}  // namespace
