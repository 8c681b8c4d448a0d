// The default and cancel button search over small simulated dialogs.

#include "services/agent_only/button_search.h"

#include <gtest/gtest.h>

#include <functional>

#include "ax_world.h"

using namespace platform;
using qvtest::Button;
using qvtest::rect;

namespace {

// The tests build a small dialog, ask for its default or cancel button and compare the status and
// the centre. Several statuses mark how far a search came: 8440104 when no candidate was found,
// 8440144 or 8440151 when there were candidates but no default or no cancel button among them, and
// 8440163 when the chosen button cannot be used.
class ButtonSearch : public qvtest::AxWorld {
protected:
    // The starting values cannot be mistaken for a result, so a centre still at (-1, -1) shows
    // that a failed search wrote nothing.
    struct Answer {
        int32_t status = -1;
        Point centre{-1, -1};
    };
    Answer search(AXUIElement window, int32_t kind) {
        Answer a;
        a.status = VT844buttonPosition(window, kind, &a.centre);
        return a;
    }
};

// Buttons of the 400 × 150 dialog at (200, 200); the bottom row's centres
// lie at y 312.
const Button kCancel{"Cancel", rect(300, 300, 80, 24)};
const Button kSave{"Save", rect(420, 300, 80, 24)};
const Button kOK{"OK", rect(500, 300, 80, 24)};
const Button kDontSave{"Don't Save", rect(210, 300, 80, 24)};
// Its centre is at y 272, 40 points above the bottom row.
const Button kUpperLeft{"Options", rect(210, 260, 80, 24)};
const Point kCancelAt{340, 312}, kSaveAt{460, 312}, kOKAt{540, 312};

TEST_F(ButtonSearch, ChoosesByTitleAndPlace) {
    struct Case {
        const char* name;
        std::vector<Button> buttons;
        Point wantedDefault;
        int32_t defaultStatus;
        Point wantedCancel;
        int32_t cancelStatus;
    };
    const Point none{-1, -1};
    // The dialog spans x 200 to 600, so the button at 700 lies outside it. Swapping Save and
    // Cancel in the tree changes nothing, and Don't Save, furthest to the left, is not taken for
    // either kind.
    const Case cases[] = {
        {"Cancel | Save", {kCancel, kSave}, kSaveAt, 0, kCancelAt, 0},
        {"Save | Cancel (order in the tree)", {kSave, kCancel}, kSaveAt, 0, kCancelAt, 0},
        {"OK alone", {kOK}, kOKAt, 0, none, 8440151},
        {"Cancel alone", {kCancel}, none, 8440144, kCancelAt, 0},
        {"Don't Save | Cancel | Save", {kDontSave, kCancel, kSave}, kSaveAt, 0, kCancelAt, 0},
        {"a row above", {kUpperLeft, kCancel, kSave}, kSaveAt, 0, kCancelAt, 0},
        {"OK found before the others", {kOK, kCancel}, kOKAt, 0, kCancelAt, 0},
        {"18 points wide is no candidate", {{"OK", rect(500, 300, 18, 24)}}, none, 8440104, none, 8440104},
        {"untitled is no candidate", {{"", rect(500, 300, 80, 24)}}, none, 8440104, none, 8440104},
        {"outside the window", {{"OK", rect(700, 300, 80, 24)}}, none, 8440104, none, 8440104},
    };
    for (const Case& c : cases) {
        sim::AXWindow w = dialog(c.buttons);
        const Answer d = search(w.window, kVT844ButtonOK);
        EXPECT_EQ(d.status, c.defaultStatus) << c.name;
        EXPECT_EQ(d.centre, c.wantedDefault) << c.name;
        const Answer k = search(w.window, kVT844ButtonCancel);
        EXPECT_EQ(k.status, c.cancelStatus) << c.name;
        EXPECT_EQ(k.centre, c.wantedCancel) << c.name;
        windows.close(w.window);
    }
}

TEST_F(ButtonSearch, KindsComeFromTitlesWithoutCase) {
    sim::AXWindow w = dialog({{"cancel", kCancel.frame}, {"ok", kOK.frame}});
    EXPECT_EQ(search(w.window, kVT844ButtonCancel).centre, kCancelAt);
    EXPECT_EQ(search(w.window, kVT844ButtonOK).centre, kOKAt);
    // Both buttons are candidates here, so this status differs from 8440104, which means that none
    // was found.
    EXPECT_EQ(search(w.window, kVT844ButtonOther).status, 8440154) << "no other kind is chosen by place";
}

TEST_F(ButtonSearch, ToolbarsTitleBarButtonsAndDeepLevelsAreLeftOut) {
    sim::AXWindow w = dialog({}, rect(200, 200, 400, 150), kAXDialogSubrole, true);
    const AXUIElement toolbar = windows.addElement(w.window, kAXToolbarRole, rect(200, 220, 400, 40));
    // The button is wide enough, titled and inside the window, so its place in the toolbar is what
    // rules it out.
    windows.addButton(toolbar, "OK", rect(500, 225, 80, 24));
    EXPECT_EQ(search(w.window, kVT844ButtonOK).status, 8440104) << "only title-bar buttons and a toolbar";

    // A button ten levels below the window is still examined, one eleven
    // levels below is not: the group above it counts as a leaf.
    AXUIElement parent = w.window;
    // The loop leaves parent at level nine. The group added next is level ten, which puts its OK
    // button at level eleven, out of reach.
    for (int depth = 1; depth < 10; ++depth) parent = windows.addElement(parent, "AXGroup", rect(200, 200, 400, 150));
    const AXUIElement tenth = windows.addElement(parent, "AXGroup", rect(200, 200, 400, 150));
    windows.addButton(tenth, "OK", kOK.frame);
    EXPECT_EQ(search(w.window, kVT844ButtonOK).status, 8440104);
    windows.addButton(parent, "Cancel", kCancel.frame);
    // Cancel is now a candidate, so the status changes from no candidates to no default button, as
    // for "Cancel alone" above.
    EXPECT_EQ(search(w.window, kVT844ButtonOK).status, 8440144) << "the Cancel button at level ten is seen";
}

TEST_F(ButtonSearch, DocumentWindowsAndSomeApplicationsAreRefused) {
    sim::AXWindow doc = dialog({kCancel, kSave}, rect(200, 200, 400, 150), kAXStandardWindowSubrole);
    EXPECT_EQ(search(doc.window, kVT844ButtonOK).status, 8440092);

    const pid_t finderPid = session.system().workspace().launch("com.apple.finder", "Finder");
    sim::AXWindow finderWindow = windows.add(finderPid, {"Home", rect(200, 200, 400, 150)});
    windows.addButton(finderWindow.window, "OK", kOK.frame);
    windows.focus(finderWindow.window);
    EXPECT_EQ(search(finderWindow.window, kVT844ButtonOK).centre, kOKAt) << "the Finder's windows are searched";

    // The bundle identifier is a neutral one, so it is the application's name that gets this
    // dialog refused.
    const pid_t chromePid = session.system().workspace().launch("com.example.browser", "Chrome");
    sim::AXWindow chromeDialog = windows.add(chromePid, {"Alert", rect(200, 200, 400, 150), kAXDialogSubrole, false});
    windows.addButton(chromeDialog.window, "OK", kOK.frame);
    windows.focus(chromeDialog.window);
    EXPECT_EQ(search(chromeDialog.window, kVT844ButtonOK).status, 8440092);

    EXPECT_EQ(search(AXUIElement{}, kVT844ButtonOK).status, 8440027);
    // This window would be refused with 8440092, so the missing output is noticed before the
    // window is looked at.
    EXPECT_EQ(VT844buttonPosition(chromeDialog.window, kVT844ButtonOK, nullptr), 8440027);
    // An unreadable subrole does not count as a document window. The search goes on and fails at
    // the window's frame instead, with 8440096 in place of 8440092.
    windows.setAttributeError(doc.window, kAXSubroleAttribute, kAXErrorNoValue);
    windows.setAttributeError(doc.window, kAXPositionAttribute, kAXErrorCannotComplete);
    EXPECT_EQ(search(doc.window, kVT844ButtonOK).status, 8440096);
}

TEST_F(ButtonSearch, ChosenButtonMustBeUsable) {
    struct Case {
        const char* name;
        std::function<void(const sim::AXWindow& w, AXUIElement save)> arrange;
        int32_t status;
    };
    const Case cases[] = {
        {"enabled and uncovered", [](const sim::AXWindow&, AXUIElement) {}, 0},
        {"disabled",
         [&](const sim::AXWindow&, AXUIElement save) { windows.setAttribute(save, kAXEnabledAttribute, false); },
         8440163},
        {"enabled unreadable",
         [&](const sim::AXWindow&, AXUIElement save) {
             // A state that cannot be read is treated like a disabled button.
             windows.setAttributeError(save, kAXEnabledAttribute, kAXErrorCannotComplete);
         },
         8440163},
        {"off the screen", [&](const sim::AXWindow&, AXUIElement) { ax.setScreens({rect(0, 0, 400, 900)}); }, 8440163},
        // Minimised, the dialog is hit by nothing: the test of what lies at
        // the centre is left out.
        {"the system cannot say what is there",
         [&](const sim::AXWindow& w, AXUIElement) { windows.setMinimized(w.window, true); }, 0},
        {"covered",
         [&](const sim::AXWindow&, AXUIElement) {
             // The panel spans x 440 to 500 and y 290 to 350 and so covers Save's centre at (460,
             // 312). It is not closed after the case, which does no harm while this case stays
             // last.
             windows.add(pid, {"Panel", rect(440, 290, 60, 60), "", false});
         },
         8440163},
    };
    for (const Case& c : cases) {
        sim::AXWindow w = dialog({kCancel});
        // Added apart from the dialog's other button because arrange needs the element, which
        // dialog() does not hand back.
        const AXUIElement save = windows.addButton(w.window, kSave.title, kSave.frame);
        c.arrange(w, save);
        EXPECT_EQ(search(w.window, kVT844ButtonOK).status, c.status) << c.name;
        windows.close(w.window);
        // Undoes the narrow screen of the off-screen case, 400 wide, on which Save's centre at x
        // 460 would be refused in the cases that follow.
        ax.setScreens({rect(0, 0, 1440, 900)});
    }
}

}  // namespace
