// The bridge mirrors the store's undo groups on the target window's stack:
// the main window's, or a marked sheet's; emptying reaches every stack.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QUndoStack>
#include <QWidget>

#include "prefpane/host/sheet_host.h"
#include "prefpane/host/undo_bridge.h"
#include "prefpane/host/window_undo.h"
#include "prefpane/qt_application.h"
#include "settings/settings_fixture.h"
#include "sim/runtime.h"

namespace {

class UndoBridgeTest : public qvtest::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // A fatal assertion in the base set-up returns only from that function, so without this
        // check the lines below could use a device that was never made.
        if (HasFatalFailure()) return;
        device->setValue("name", std::string("Old"));
        // Setting the starting name is an edit too. Its step is dropped before the bridge starts
        // to listen, so each test begins at "Old" with nothing to undo.
        bridge.removeAllUndoActions();
        bridge.registerUndoNotification();
    }

    // One pass's edit: its changes become one closed group.
    void rename(const std::string& name) {
        device->setValue("name", name);
        // Closes the group at once and not at the end of a run loop pass, so two calls in a row
        // give two steps.
        moc->processPendingChanges();
    }
    std::string name() const {
        // A value that is missing or not text reads as the empty string, so a failed comparison
        // shows up as a plain mismatch and not a crash.
        const std::string* s = device->value("name").string();
        return s ? *s : std::string();
    }
    // Null as long as the window has no stack. Looking it up does not create one, which is why
    // some tests accept either no stack or an empty one.
    QUndoStack* mainStack() { return existingWindowUndoStack(&mainWindow); }

    // Before the window: widgets need the application.
    QApplication& application = qvtest::qtApplication();
    QWidget mainWindow;
    // The context and the window are reached through callbacks. The window is declared above the
    // bridge, so it is still alive while the bridge is destroyed.
    UndoBridge bridge{[this] { return moc.get(); }, [this] { return &mainWindow; }};
};

TEST_F(UndoBridgeTest, MainWindowUndoAndRedoWalkTheStoreGroupsOneByOne) {
    rename("First");
    rename("Second");
    QUndoStack* stack = mainStack();
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->count(), 2);

    // The two steps lead from "Old" to "First" and from "First" to "Second", so the first undo
    // lands on "First" and the next on "Old", with nothing left on either side.
    stack->undo();
    EXPECT_EQ(name(), "First");
    stack->undo();
    EXPECT_EQ(name(), "Old");
    EXPECT_FALSE(stack->canUndo());
    EXPECT_FALSE(moc->undoManager()->canUndo());

    stack->redo();
    EXPECT_EQ(name(), "First");
    stack->redo();
    EXPECT_EQ(name(), "Second");
    EXPECT_FALSE(stack->canRedo());
    // The store's stacks stay in step: no extra steps were mirrored.
    EXPECT_EQ(stack->count(), 2);
    // Undoing and redoing change the store as well. Had the bridge taken those changes for new
    // edits, the counts would have grown past 2.
    EXPECT_EQ(moc->undoManager()->undoCount(), 2u);

    // A new edit after an undo drops the redo side in both.
    stack->undo();
    // The name is "First" again here with "Second" waiting to be redone. The new edit replaces
    // that step, so the following undo returns to "First".
    rename("Third");
    EXPECT_FALSE(stack->canRedo());
    EXPECT_FALSE(moc->undoManager()->canRedo());
    stack->undo();
    EXPECT_EQ(name(), "First");
}

TEST_F(UndoBridgeTest, EachPassOfEditsBecomesOneStep) {
    device->setValue("name", std::string("Typed"));
    device->setValue("name", std::string("Typed more"));
    // Both edits above fall in one pass and share a group. No explicit call closes it; running the
    // pending work does, which is how edits end up grouped outside rename.
    session.runtime().runPending();
    device->setValue("name", std::string("Next pass"));
    session.runtime().runPending();
    ASSERT_TRUE(mainStack());
    EXPECT_EQ(mainStack()->count(), 2);
    mainStack()->undo();
    // Undoing the second step goes back to the last value of the first pass; "Typed" was only an
    // intermediate value inside that step.
    EXPECT_EQ(name(), "Typed more");
}

TEST_F(UndoBridgeTest, MarkedSheetGetsTheStepsAndAnUnmarkedOneLeavesThemToTheMainWindow) {
    QDialog* marked = new QDialog;
    // The mark is set before the first edit, since it decides which window's stack receives the
    // step.
    UndoBridge::mocUndoRegisterWindow(marked);
    ASSERT_TRUE(beginSheet(marked, &mainWindow));
    rename("In sheet");
    ASSERT_TRUE(existingWindowUndoStack(marked));
    EXPECT_EQ(existingWindowUndoStack(marked)->count(), 1);
    EXPECT_TRUE(!mainStack() || mainStack()->count() == 0);
    existingWindowUndoStack(marked)->undo();
    EXPECT_EQ(name(), "Old");
    // Frees the main window for the next sheet, as a window takes only one at a time.
    endSheet(marked, QDialog::Accepted);

    QDialog* plain = new QDialog;
    ASSERT_TRUE(beginSheet(plain, &mainWindow));
    EXPECT_FALSE(UndoBridge::isMOCUndoRegisteredWindow(plain));
    rename("Plain");
    // The unmarked sheet does not even get an empty stack; the edit made while it is open lands on
    // the main window as its single step.
    EXPECT_EQ(existingWindowUndoStack(plain), nullptr);
    ASSERT_TRUE(mainStack());
    EXPECT_EQ(mainStack()->count(), 1);
    endSheet(plain, QDialog::Accepted);
}

TEST_F(UndoBridgeTest, EmptyingReachesTheStoreTheSheetTheMainWindowAndTheTextField) {
    QLineEdit* field = new QLineEdit(&mainWindow);
    mainWindow.show();
    field->setFocus();
    // Inserted as typing would be. Setting the whole text clears a line edit's own undo history,
    // and there would be nothing to empty.
    field->insert("typed");
    ASSERT_TRUE(field->isUndoAvailable());
    rename("Saved step");
    QDialog* sheet = new QDialog;
    UndoBridge::mocUndoRegisterWindow(sheet);
    ASSERT_TRUE(beginSheet(sheet, &mainWindow));
    rename("Sheet step");
    // The last edit's group is still pending: it goes too.
    device->setValue("name", std::string("Pending"));

    bridge.removeAllUndoActions();
    EXPECT_FALSE(moc->undoManager()->canUndo());
    EXPECT_FALSE(moc->undoManager()->canRedo());
    // The stack is emptied and not removed, so a pointer to it can still be asked for its count.
    EXPECT_EQ(existingWindowUndoStack(sheet)->count(), 0);
    EXPECT_EQ(mainStack()->count(), 0);
    EXPECT_FALSE(field->isUndoAvailable());
    // Emptying takes away only the way back: the typed text and the pending name both keep their
    // current values.
    EXPECT_EQ(field->text(), "typed");
    EXPECT_EQ(name(), "Pending");
    endSheet(sheet, QDialog::Rejected);
}

TEST_F(UndoBridgeTest, ChangesMadeWithRegistrationOffAddNoStep) {
    moc->undoManager()->disableUndoRegistration();
    // The changes are processed inside this call, before registration is turned on again, so the
    // whole pass falls in the span where it is off.
    rename("Rebuilt rows");
    moc->undoManager()->enableUndoRegistration();
    EXPECT_TRUE(!mainStack() || mainStack()->count() == 0);

    // Removed, the bridge mirrors nothing, and old steps do nothing.
    rename("Mirrored");
    bridge.removeUndoNotification();
    rename("Not mirrored");
    ASSERT_TRUE(mainStack());
    EXPECT_EQ(mainStack()->count(), 1);
    // The step mirrored earlier is still on the window's stack, but with the bridge removed it no
    // longer reaches the store, and the later name stays.
    mainStack()->undo();
    EXPECT_EQ(name(), "Not mirrored");
}

}  // namespace
