// The host window enters and leaves the pane in the order a system
// preferences window does, stays while a sheet is up or the pane asks to,
// and its Edit menu acts on the key window's undo stack.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QUndoStack>

#include <string>
#include <vector>

#include "prefpane/host/host_window.h"
#include "prefpane/host/preference_pane.h"
#include "prefpane/host/sheet_host.h"
#include "prefpane/host/window_undo.h"
#include "prefpane/qt_application.h"

namespace {

// Records the calls a host makes on its pane, so that tests can compare their exact order.
// Entering loads the view the first time, then selects; leaving asks shouldUnselect before the two
// unselect calls. Tests clear calls between steps, so each comparison covers one transition. The
// second test leaves the pane aside and checks which window's undo stack the Edit menu uses.
class RecordingPane : public PreferencePane {
public:
    QWidget* loadMainView() override {
        calls.push_back("loadMainView");
        return new QLabel("pane");
    }
    void mainViewDidLoad() override { calls.push_back("mainViewDidLoad"); }
    void willSelect() override { calls.push_back("willSelect"); }
    void didSelect() override { calls.push_back("didSelect"); }
    // Logged before answering, so a refused attempt also leaves an entry in calls.
    bool shouldUnselect() override {
        calls.push_back("shouldUnselect");
        return mayLeave;
    }
    void willUnselect() override { calls.push_back("willUnselect"); }
    void didUnselect() override { calls.push_back("didUnselect"); }

    std::vector<std::string> calls;
    bool mayLeave = true;
};

using Calls = std::vector<std::string>;

TEST(HostWindow, EntersAndLeavesInOrderAndStaysWhileASheetIsUpOrThePaneRefuses) {
    qvtest::qtApplication();
    RecordingPane pane;
    HostWindow host(pane, "Quorvel", QIcon());
    host.selectPane();
    EXPECT_EQ(pane.calls, (Calls{"loadMainView", "mainViewDidLoad", "willSelect", "didSelect"}));

    pane.calls.clear();
    auto* sheet = new QDialog;
    ASSERT_TRUE(beginSheet(sheet, &host));
    // With a sheet attached the host refuses by itself: calls stays empty, so the pane was not
    // even asked.
    EXPECT_FALSE(host.showAll());
    EXPECT_FALSE(host.close());
    EXPECT_TRUE(pane.calls.empty());
    // The sheet has to be gone here, or the next refusal could not be credited to mayLeave.
    endSheet(sheet, QDialog::Rejected);

    pane.mayLeave = false;
    EXPECT_FALSE(host.showAll());
    EXPECT_TRUE(host.paneSelected());
    pane.mayLeave = true;
    // Drops the shouldUnselect entry left by the refused attempt.
    pane.calls.clear();
    host.showAllAction()->trigger();
    EXPECT_FALSE(host.paneSelected());
    EXPECT_EQ(pane.calls, (Calls{"shouldUnselect", "willUnselect", "didUnselect"}));

    // The view is loaded once; entering again only selects.
    pane.calls.clear();
    host.selectPane();
    EXPECT_EQ(pane.calls, (Calls{"willSelect", "didSelect"}));
    pane.calls.clear();
    // Closing the window goes through the same leaving sequence as showing all panes.
    EXPECT_TRUE(host.close());
    EXPECT_EQ(pane.calls, (Calls{"shouldUnselect", "willUnselect", "didUnselect"}));
}

TEST(HostWindow, EditMenuActsOnTheKeyWindowsStack) {
    qvtest::qtApplication();
    RecordingPane pane;
    HostWindow host(pane, "Quorvel", QIcon());
    QWidget other;
    int undone = 0;
    struct Count : QUndoCommand {
        explicit Count(int& n) : n_(n) {}
        void undo() override { ++n_; }
        // Empty because QUndoStack::push calls redo at once; the counter must move on undo alone.
        void redo() override {}
        int& n_;
    };
    windowUndoStack(&host)->push(new Count(undone));
    // Both commands share one counter, so a count of 1 shows that a single stack was undone, and
    // the check on other shows that its stack was left untouched.
    windowUndoStack(&other)->push(new Count(undone));

    activateWindowUndo(&host);
    EXPECT_TRUE(host.undoAction()->isEnabled());
    host.undoAction()->trigger();
    EXPECT_EQ(undone, 1);
    EXPECT_TRUE(existingWindowUndoStack(&other)->canUndo());
    EXPECT_TRUE(host.redoAction()->isEnabled());

    // A key window without a stack: nothing to undo.
    QWidget bare;
    // Making another window key has to refresh the menu: host's own stack plays no part while bare
    // is the key window.
    activateWindowUndo(&bare);
    EXPECT_FALSE(host.undoAction()->isEnabled());
}

}  // namespace
