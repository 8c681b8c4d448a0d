// The accessibility queries over simulated windows: controls checked for a
// click, frames, screens, focus, the Dock and the trust check.

#include "services/agent_only/ax_queries.h"

#include <gtest/gtest.h>

#include <functional>

#include "ax_world.h"

using namespace platform;
using qvtest::rect;

namespace {

// The VT842 queries answer 0 or a status number and push the accessibility errors they met on the
// error stack. pushed() empties that stack, so a check covers what was pushed since the previous
// one. Windows are built through the fixture's window list, and a failure is arranged by changing
// an attribute or giving it an error.
class AxQueries : public qvtest::AxWorld {};

TEST_F(AxQueries, PublishedControlIsCheckedBeforeItsCentreIsGiven) {
    struct Case {
        const char* name;
        std::function<void(sim::AXWindow& w)> arrange;
        const char* attribute;
        int32_t status;
        // Newest first, so the system's error comes last. For "no position" the failed read pushes
        // -25204, and then the position query's own status 8420050 is pushed as 842.0050.
        std::vector<std::string> pushed;
    };
    const Case cases[] = {
        {"usable close button", [](sim::AXWindow&) {}, kAXCloseButtonAttribute, 0, {}},
        {"disabled",
         [&](sim::AXWindow& w) { windows.setAttribute(w.close, kAXEnabledAttribute, false); },
         kAXCloseButtonAttribute,
         8420105,
         {"842.0101"}},
        {"not published", [](sim::AXWindow&) {}, kAXDefaultButtonAttribute, 8420087, {"-25205"}},
        {"no position",
         [&](sim::AXWindow& w) { windows.setAttributeError(w.minimize, kAXPositionAttribute, kAXErrorCannotComplete); },
         kAXMinimizeButtonAttribute,
         8420105,
         {"842.0050", "-25204"}},
        {"covered by a panel",
         [&](sim::AXWindow&) {
             // The panel spans x 90 to 190 and y 90 to 150, over the window's top left corner
             // where the close button is.
             windows.add(pid, {"Panel", rect(90, 90, 100, 60), "", false});
         },
         kAXCloseButtonAttribute,
         8420115,
         {}},
        {"outside its window",
         [&](sim::AXWindow& w) {
             // The window ends at x 700 and the button begins at 800, so being published is not
             // enough to be accepted.
             windows.setAttribute(w.window, kAXDefaultButtonAttribute,
                                  windows.addButton(w.window, "OK", rect(800, 300, 80, 24)));
         },
         kAXDefaultButtonAttribute,
         8420122,
         {}},
        {"window without a frame",
         [&](sim::AXWindow& w) { windows.setAttributeError(w.window, kAXSizeAttribute, kAXErrorCannotComplete); },
         kAXGrowAreaAttribute,
         8420122,
         {"842.0151", "-25204"}},
    };
    for (const Case& c : cases) {
        sim::AXWindow w = windows.add(pid, {"Document", rect(100, 100, 600, 400)});
        windows.focus(w.window);
        c.arrange(w);
        // The starting value shows that a refused control leaves the caller's point untouched.
        Point p{-1, -1};
        EXPECT_EQ(VT842elementAttrPosition(w.window, c.attribute, &p), c.status) << c.name;
        EXPECT_EQ(pushed(), c.pushed) << c.name;
        if (c.status == 0)
            EXPECT_EQ(p, centre(sim::WindowList::closeButtonFrame(rect(100, 100, 600, 400)))) << c.name;
        else
            EXPECT_EQ(p, (Point{-1, -1})) << c.name;
        // This closes the document but not the panel of the covered case, which stays open; the
        // cases after it use controls well away from it.
        windows.close(w.window);
    }
}

TEST_F(AxQueries, ControlOffEveryScreenIsRefused) {
    // The window runs from x 1200 to 1800 across the right edge of a screen 1440 wide. Its close
    // button at the left is usable, while the grow area at the far corner is off the screen.
    sim::AXWindow w = windows.add(pid, {"Wide", rect(1200, 100, 600, 300)});
    windows.focus(w.window);
    Point p;
    EXPECT_EQ(VT842elementAttrPosition(w.window, kAXCloseButtonAttribute, &p), 0);
    EXPECT_EQ(VT842elementAttrPosition(w.window, kAXGrowAreaAttribute, &p), 8420125);
    EXPECT_EQ(VT842elementAttrPosition(w.window, kAXGrowAreaAttribute, nullptr), 8420083);
    EXPECT_EQ(VT842elementAttrPosition(AXUIElement{}, kAXGrowAreaAttribute, &p), 8420083);
}

TEST_F(AxQueries, CentreAndFrameOfAnElement) {
    sim::AXWindow w = windows.add(pid, {"Document", rect(100, 100, 600, 400)});
    Point p;
    EXPECT_EQ(VT842elementPosition(w.window, &p), 0);
    // The centre is the position plus half the size: 100 + 300 and 100 + 200.
    EXPECT_EQ(p, (Point{400, 300}));
    Rect r;
    EXPECT_EQ(VT842elementRect(w.window, &r), 0);
    EXPECT_EQ(r, rect(100, 100, 600, 400));

    // Without a size the position itself is the centre; the frame needs both.
    windows.setAttributeError(w.window, kAXSizeAttribute, kAXErrorNoValue);
    EXPECT_EQ(VT842elementPosition(w.window, &p), 0);
    EXPECT_EQ(p, (Point{100, 100}));
    EXPECT_EQ(VT842elementRect(w.window, &r), 8420151);
    // One entry for two calls: the position query accepts a missing size without pushing an error,
    // and the frame query pushes the failed read.
    EXPECT_EQ(pushed(), std::vector<std::string>{"-25212"});
    // A value of the wrong type has a status of its own, 8420155 and not the 8420151 of a failed
    // read, and it pushes nothing, as the later check of the stack shows.
    windows.setAttribute(w.window, kAXSizeAttribute, Point{1, 1});
    EXPECT_EQ(VT842elementRect(w.window, &r), 8420155);

    windows.setAttribute(w.window, kAXPositionAttribute, Size{1, 1});
    EXPECT_EQ(VT842elementPosition(w.window, &p), 8420054);
    EXPECT_EQ(VT842elementRect(w.window, &r), 8420147);

    windows.close(w.window);
    EXPECT_EQ(VT842elementPosition(w.window, &p), 8420050);
    EXPECT_EQ(VT842elementRect(w.window, &r), 8420143);
    EXPECT_EQ(pushed(), (std::vector<std::string>{"-25202", "-25202"}));
    EXPECT_EQ(VT842elementPosition(AXUIElement{}, &p), 8420046);
    // The window is closed by now, yet the answer is not 8420050, so the arguments are checked
    // before anything is read.
    EXPECT_EQ(VT842elementPosition(w.window, nullptr), 8420046);
    EXPECT_EQ(VT842elementRect(w.window, nullptr), 8420139);
}

TEST_F(AxQueries, ScreensAboveAndLeftOfTheMainOneAreFlippedToTopLeftCoordinates) {
    // Frames grow upwards from the main screen's bottom left.
    ax.setScreens({rect(0, 0, 1440, 900), rect(0, 900, 1280, 800), rect(-1920, 0, 1920, 1080)});
    struct Case {
        double x, y;
        bool within;
    };
    // A top edge in these coordinates is 900 less the frame's y and height. The upper screen gives
    // 900 - 900 - 800 = -800, and the left one 900 - 0 - 1080 = -180. Left and top edges belong to
    // a screen; right and bottom edges do not.
    const Case cases[] = {
        {0, 0, true},      {1439, 899, true}, {1440, 10, false},  {100, 950, false},   // below the main screen
        {100, -100, true}, {100, -800, true}, {100, -801, false},                      // the one above
        {-10, -180, true}, {-10, 899, true},  {-10, 900, false},  {-10, -181, false},  // the one to the left
    };
    for (const Case& c : cases) EXPECT_EQ(VT842withinScreen(c.x, c.y), c.within) << c.x << ", " << c.y;
    ax.setScreens({});
    EXPECT_FALSE(VT842withinScreen(0, 0));
}

TEST_F(AxQueries, FocusedApplicationAndWindow) {
    // Values that stand for no real element show that the call clears both outputs when nothing is
    // focused.
    AXUIElement a{99}, w{99};
    VT842copyFocusedElement(&a, &w);
    EXPECT_FALSE(a);
    EXPECT_FALSE(w);

    sim::AXWindow doc = windows.add(pid, {"Document", rect(100, 100, 600, 400)});
    windows.focus(doc.window);
    VT842copyFocusedElement(&a, &w);
    EXPECT_EQ(a, app);
    EXPECT_EQ(w, doc.window);
    w = {};
    VT842copyFocusedElement(nullptr, &w);
    EXPECT_EQ(w, doc.window);

    windows.close(doc.window);
    VT842copyFocusedElement(&a, &w);
    EXPECT_EQ(a, app);
    EXPECT_FALSE(w);
}

TEST_F(AxQueries, DockIsTheCentreOfItsFirstChild) {
    Point p;
    EXPECT_EQ(VT842dockPosition(&p), 8420252);

    const pid_t dockPid = session.system().workspace().launch("com.apple.dock", "Dock", false);
    EXPECT_EQ(VT842dockPosition(&p), 8420258) << "the Dock has no list yet";
    windows.setAttributeError(windows.application(dockPid), kAXChildrenAttribute, kAXErrorInvalidUIElement);
    // This is the accessibility error itself, not an 842 status, so callers can meet both kinds of
    // number.
    EXPECT_EQ(VT842dockPosition(&p), kAXErrorInvalidUIElement) << "a failed read answers its error";
    windows.clearAttribute(windows.application(dockPid), kAXChildrenAttribute);
    const AXUIElement dock = windows.addDock(dockPid, rect(400, 850, 640, 50));
    EXPECT_EQ(VT842dockPosition(&p), 0);
    // Half of 640 by 50 added to (400, 850).
    EXPECT_EQ(p, (Point{720, 875}));

    windows.setAttribute(dock, kAXChildrenAttribute, std::vector<AXUIElement>{});
    EXPECT_EQ(VT842dockPosition(&p), 8420258);
}

TEST_F(AxQueries, TrustIsAskedWithThePromptOnlyWhenWanted) {
    EXPECT_TRUE(VT842axEnabled(false));
    EXPECT_TRUE(VT842axEnabled(true));
    EXPECT_EQ(ax.prompts(), 0) << "a trusted process is not prompted";

    ax.setTrusted(false);
    EXPECT_FALSE(VT842axEnabled(false));
    EXPECT_EQ(ax.prompts(), 0);
    EXPECT_FALSE(VT842axEnabled(true));
    EXPECT_EQ(ax.prompts(), 1);

    // When the check itself is unavailable the answer is no, and no prompt is shown even though
    // one was asked for.
    ax.setTrustCheckAvailable(false);
    EXPECT_FALSE(VT842axEnabled(true));
    EXPECT_EQ(ax.prompts(), 1);
}

}  // namespace
