// The action editor: what OK and Cancel leave in the store and on the undo
// stack, the Primary Click rule, key recording and Return, the key-name combo
// box, the Open list's drops, and the sheet's fit to its page.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "prefpane/editor_pane_fixture.h"
#include "prefpane/sheets/action_editor.h"
#include "prefpane/views/image_well.h"
#include "services/key_names.h"
#include "settings/device_settings.h"
#include "settings/kinds/scroll.h"
#include "settings/kinds/shortcut.h"
#include "settings/kinds/switcher_open.h"
#include "settings/kinds/system_music_mission.h"

namespace {

using platform::Dictionary;

// Joins the recording pane of the base fixture to a real editor and a visible window. The pane
// notes the calls the editor makes in pane.calls and supplies answers such as panelAnswer and
// commitAllowed. A test usually makes an action, opens the editor on it, edits through the
// settings functions or the controls, and closes with true for OK or false for Cancel, then checks
// the action, the undo stack and the sheet.
class ActionEditorTest : public qvtest::EditorPaneTest {
protected:
    void SetUp() override {
        EditorPaneTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it must be checked
        // here before its members are used.
        if (HasFatalFailure()) return;
        window.resize(600, 400);
        window.show();
        pane.window = &window;
    }

    // Opens the editor on the action, as a click in the table's function
    // column does.
    void open(VT804ActionClass* action) {
        show({action});
        editor.showActionWindow({QV226ActionWinDelegate::Sender::Kind::Table, 0, 1, 0});
        // A failure here leaves this helper only; the calling test goes on.
        ASSERT_EQ(editor.targetAction(), action);
        // Lets the work that opening put off run, so that a test starts with the page settled.
        session.runtime().runPending();
    }
    // The window may not exist at all or may exist hidden; both count as closed.
    bool sheetOpen() { return editor.actionWindow() && editor.actionWindow()->isVisible(); }
    // The end of an event-loop pass: the store's changes become one undo group.
    void pass() {
        // The deferred work runs first, so the store changes it makes fall into the same undo
        // group as those already pending.
        session.runtime().runPending();
        moc->processPendingChanges();
    }
    std::string selectorOf(VT804ActionClass* action) { return action->selector(); }

    QWidget window;
    QV226ActionWinDelegate editor{pane};
};

// Each pass closes an undo group, so the three edits would take three undo steps if left alone. OK
// must replace them with a single step from the function as it was on opening to its final state.
TEST_F(ActionEditorTest, OkKeepsSeveralEditsAsOneUndoableChange) {
    VT804ActionClass* action = make("Music Control", 1 << 3, "", {{"Music Op", "Next"}});
    const Dictionary before = *action->func();
    open(action);
    // Opening empties the undo stacks, so steps from before the sheet cannot be undone while it is
    // up.
    EXPECT_EQ(pane.calls, (std::vector<std::string>{"mocUndoRegisterWindow", "removeAllUndoActions"}));
    EXPECT_EQ(editor.funcTab()->tabText(editor.funcTab()->currentIndex()), "Music");

    action->setFuncValue(platform::Value("Previous"), "Music Op");
    pass();
    action->setFuncValue(platform::Value("Play"), "Music Op");
    pass();
    action->setSelector("No Action");
    pass();
    // Drops the calls made while opening and editing, so the next comparison covers the closing
    // alone.
    pane.calls.clear();
    editor.closeActionWindow(true);
    EXPECT_FALSE(sheetOpen());
    // The stacks are emptied before the sheet ends, and the deferred change
    // comes after both.
    EXPECT_EQ(pane.calls,
              (std::vector<std::string>{"removeAllUndoActions", "closeAttachedSheet", "changeButtonState none"}));
    EXPECT_FALSE(editor.targetAction());
    EXPECT_TRUE(pane.selection.empty());  // not the chording tab
    // The single undo group forms only at the end of the pass, so the counts below have to wait
    // for it.
    pass();

    EXPECT_EQ(selectorOf(action), "No Action");
    EXPECT_EQ(moc->undoManager()->undoCount(), 1u);
    EXPECT_EQ(std::count(pane.calls.begin(), pane.calls.end(), "updateActionList"), 1);
    ASSERT_TRUE(moc->undo());
    // One undo brings back both the kind and its "Next", although the edits touched them
    // separately.
    EXPECT_EQ(*action->func(), before);
}

TEST_F(ActionEditorTest, CancelPutsTheFunctionBackAndLeavesNothingToUndo) {
    VT804ActionClass* action = make("Music Control", 1 << 3, "", {{"Music Op", "Next"}});
    const Dictionary before = *action->func();
    pane.mainTab = 2;  // the chording tab keeps the table's selection
    open(action);
    action->setSelector("System Control");
    pass();
    std::vector<std::string> changed;
    // The observer holds a reference to the local list and the store outlives this test body, so
    // it has to be removed before the function ends.
    const int token = moc->addObserver([&](const platform::store::ChangeNotification& n) {
        for (auto* o : n.updated) changed.push_back(o == action ? "action" : "other");
    });
    // The pane can cancel the sheet from its side, and true means that it did close.
    ASSERT_TRUE(editor.cancelByPrefPane());
    pass();
    moc->removeObserver(token);

    EXPECT_FALSE(sheetOpen());
    EXPECT_EQ(*action->func(), before);
    EXPECT_FALSE(moc->undoManager()->canUndo());
    EXPECT_EQ(changed, std::vector<std::string>{"action"});  // the store observer sees the function restored
    // Row 0 is still selected because of the tab chosen above; the OK test runs on another tab and
    // ends with an empty selection.
    EXPECT_EQ(pane.selection, std::vector<std::size_t>{0});

    // Cancel with nothing changed changes nothing at all.
    open(action);
    editor.closeActionWindow(false);
    pass();
    EXPECT_FALSE(moc->undoManager()->canUndo());
    EXPECT_EQ(*action->func(), before);
}

TEST_F(ActionEditorTest, TheKindMenuTurnsToTheKindsPageAndItsOpMenuEditsTheFunction) {
    VT804ActionClass* action = make("Music Control", 1 << 3, "", {{"Music Op", "Next"}});
    open(action);
    auto* ops = editor.funcTab()->currentWidget()->findChild<QComboBox*>("opMenu");
    ASSERT_TRUE(ops);
    // The menu must have exactly as many entries as the settings function lists, since an index in
    // one is used as an index in the other.
    ASSERT_EQ(ops->count(), static_cast<int>(QV762musicOpMenu(*action).size()));
    EXPECT_EQ(ops->currentIndex(), 1);  // "Next"
    EXPECT_EQ(ops->itemText(1).toStdString(), QV762musicOpMenu(*action)[1]);
    // This signal stands for a user's choice. Emitting it does not move the menu by itself, so the
    // index check after it shows that the editor refreshed the page from the action.
    emit ops->activated(2);
    EXPECT_EQ(QV762musicOp(*action), "Previous");
    EXPECT_EQ(ops->currentIndex(), 2);

    const auto items = QV704selectorItems(*action);
    // The entry is looked up by name, so the test does not depend on the order of the menu.
    const auto system = std::find(items.begin(), items.end(), "System Control");
    ASSERT_NE(system, items.end());
    editor.changeKind(static_cast<std::size_t>(system - items.begin()));
    EXPECT_EQ(action->selector(), "System Control");
    EXPECT_EQ(editor.funcTab()->tabText(editor.funcTab()->currentIndex()), "System");
    // Cancel undoes the change of kind as well as the earlier change of operation.
    editor.closeActionWindow(false);
    EXPECT_EQ(action->selector(), "Music Control");
}

TEST_F(ActionEditorTest, TheSwitcherWellTakesTheApplicationChosenInThePanel) {
    VT804ActionClass* action = make("Application Switcher", 1 << 3, "");
    open(action);
    auto* well = editor.funcTab()->currentWidget()->findChild<QV238ImageViewClass*>("switcherImageView");
    ASSERT_TRUE(well);
    // No answer is set yet, so the panel returns nothing and the name must stay empty.
    QTest::mouseClick(well, Qt::LeftButton);  // the panel cancelled
    EXPECT_EQ(QV760switcherName(*action), "");
    const std::filesystem::path mail = dir.path() / "Mail.app";
    std::filesystem::create_directories(mail);
    pane.panelAnswer = mail;
    QTest::mouseClick(well, Qt::LeftButton);
    // Two calls show that the first click did open the panel and was not simply ignored.
    EXPECT_EQ(std::count(pane.calls.begin(), pane.calls.end(), "openAppPanel"), 2);
    EXPECT_NE(QV760switcherName(*action), "");
    editor.closeActionWindow(false);
}

TEST_F(ActionEditorTest, TheScrollPageEditsDirectionReverseAndKeys) {
    VT804ActionClass* action = make("Scroll", 1 << 3, "");
    open(action);
    QWidget* page = editor.funcTab()->currentWidget();
    EXPECT_EQ(editor.funcTab()->tabText(editor.funcTab()->currentIndex()), "Scroll");
    auto* directions = page->findChild<QComboBox*>("opMenu");
    ASSERT_TRUE(directions);
    ASSERT_EQ(directions->count(), static_cast<int>(QV752scrollDirMenu(*action).size()));
    EXPECT_EQ(directions->currentIndex(), static_cast<int>(QV752scrollDirMenuIX(*action)));
    // Separators take up an index of their own: 0 is "Auto", 1 the separator and 2 "Up". Picking 1
    // must therefore leave the direction alone instead of shifting to a neighbour.
    emit directions->activated(1);  // the separator after "Auto": nothing
    EXPECT_EQ(QV752scrollDir(*action), "Auto");
    emit directions->activated(2);
    EXPECT_EQ(QV752scrollDir(*action), "Up");
    page->findChild<QCheckBox*>("shift")->click();
    EXPECT_EQ(QV752selectedScrollModkeys(*action), std::vector<std::string>{"shift"});
    editor.closeActionWindow(false);
}

// Pending edits are committed before the sheet closes, even for Cancel. When that fails, the sheet
// and its target must both stay, so that a second attempt can finish the job.
TEST_F(ActionEditorTest, AnEditThatCannotBeCommittedKeepsTheSheetOpen) {
    VT804ActionClass* action = make("Music Control", 1 << 3, "", {{"Music Op", "Next"}});
    open(action);
    pane.commitAllowed = false;
    editor.closeActionWindow(false);
    EXPECT_TRUE(sheetOpen());
    EXPECT_EQ(editor.targetAction(), action);
    pane.commitAllowed = true;
    editor.closeActionWindow(false);
    EXPECT_FALSE(sheetOpen());
}

TEST_F(ActionEditorTest, ThePrimaryClickRuleKeepsTheSheetOpenWithItsExplanation) {
    // The names come from the device, so the expected text is built from them. The actions below
    // take a button as a bit, these calls as an index: 1 << 0 is index 0.
    const std::string b0 = QV702partNameForButtonIX(*device, 0), b1 = QV702partNameForButtonIX(*device, 1),
                      b2 = QV702partNameForButtonIX(*device, 2);
    const std::string message = "You won't be able to operate your computer if any of  the " + b0 + ", " + b1 +
                                " and " + b2 + " does not have the “Primary Click” with no keys.";

    // No button of this device has the Primary Click yet, so leaving the first one on "No Action"
    // would leave none of the three with it.
    VT804ActionClass* left = make("No Action", 1 << 0, "");
    open(left);
    editor.closeActionWindow(true);
    EXPECT_TRUE(sheetOpen());
    ASSERT_EQ(alerts().shown().size(), 1u);
    EXPECT_EQ(alerts().shown()[0].alert.message, message);
    EXPECT_EQ(alerts().shown()[0].alert.informativeText,
              "You need to change this function after assigning the click to the " + b1 + " or " + b2 + ".");
    // Changed back, it passes.
    Dictionary primary{{"Selector", "Click"}, {"Click Op", "Primary Click"}};
    left->setFuncWithDictionary(&primary);
    editor.closeActionWindow(true);
    EXPECT_FALSE(sheetOpen());
    // Still one alert: the second OK passed without a message.
    EXPECT_EQ(alerts().shown().size(), 1u);

    // With modifier keys, or on the fourth button, the rule does not apply.
    for (auto [button, modkeys] : {std::pair<uint64_t, uint64_t>{1 << 0, kVT804leftShift}, {1 << 3, 0}}) {
        VT804ActionClass* other = make("No Action", button, "", {}, modkeys);
        open(other);
        editor.closeActionWindow(true);
        EXPECT_FALSE(sheetOpen()) << button << " " << modkeys;
    }
    EXPECT_EQ(alerts().shown().size(), 1u);
}

// The default application itself is fine, since its second button has the Primary Click. Mail
// overrides that button with "No Action" and has no action of its own for the first, so it
// inherits the one being edited. Leaving that on "No Action" takes the last Primary Click away
// from Mail, and the message must name it.
TEST_F(ActionEditorTest, InTheDefaultApplicationTheRuleNamesTheApplicationsThatInheritTheButton) {
    make("Click", 1 << 1, "", {{"Click Op", "Primary Click"}});
    VT803AppClass* mail = device->insertApplicationWithObject(
        Dictionary{{"matchingKey", "Mail.app"}, {"name", "Mail"}});
    ASSERT_TRUE(mail);
    VT804ActionClass* mailRight = mail->insertActionWithButton(1 << 1, "", 0);
    Dictionary none{{"Selector", "No Action"}};
    mailRight->setFuncWithDictionary(&none);

    VT804ActionClass* left = make("No Action", 1 << 0, "");
    open(left);
    editor.closeActionWindow(true);
    EXPECT_TRUE(sheetOpen());
    ASSERT_EQ(alerts().shown().size(), 1u);
    EXPECT_EQ(alerts().shown()[0].alert.informativeText,
              "You need to change this function after assigning the click to the " +
                  QV702partNameForButtonIX(*device, 1) + " or " + QV702partNameForButtonIX(*device, 2) +
                  " in the following applications.\n\nMail");
    editor.closeActionWindow(false);
}

TEST_F(ActionEditorTest, KeysTypedIntoTheShortcutFieldAreRecordedReturnIncluded) {
    VT804ActionClass* action = make("Keyboard Shortcut", 1 << 3, "");
    // Two empty entries give the table two rows to switch between later.
    setQV754shortcutList(*action, {Dictionary{}, Dictionary{}});
    open(action);
    session.runtime().advance(0.2);  // the key field takes the focus
    QLineEdit* field = editor.keyNameField();
    // On this page the button must not be the default, or Return would press OK instead of being
    // recorded.
    EXPECT_FALSE(editor.defaultButton()->isDefault());

    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(sheetOpen());
    ASSERT_EQ(QV754shortcutList(*action).size(), 2u);
    // 36 is the key code of Return.
    EXPECT_EQ(QV754::keycode(QV754shortcutList(*action)[0]), 36);
    EXPECT_EQ(field->text().toStdString(), QV754shortcutKeyname(*action));
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(sheetOpen());
    // Each key replaces the one before it in the selected entry. Escape came first and did not
    // close the sheet; Tab, code 48, is the one that stays.
    EXPECT_EQ(QV754::keycode(QV754shortcutList(*action)[0]), 48);

    // The field shows the selected entry and follows the selection.
    editor.shortcutTable()->setCurrentRow(1);
    EXPECT_EQ(field->text().toStdString(), "");
    QTest::keyClick(field, Qt::Key_A, Qt::ShiftModifier);
    // 0 is the real key code of the letter A, so it must not be taken to mean that no key is set.
    // Shift is kept apart from the code, in the modifier keys.
    EXPECT_EQ(QV754::keycode(QV754shortcutList(*action)[1]), 0);
    EXPECT_EQ(QV754::modkeys(QV754shortcutList(*action)[1]), kQV704flagShift);
    editor.shortcutTable()->setCurrentRow(0);
    EXPECT_EQ(field->text().toStdString(), QV754::keyname(QV754shortcutList(*action)[0]));
    editor.closeActionWindow(true);
    EXPECT_FALSE(sheetOpen());
}

TEST_F(ActionEditorTest, TheShortcutPageEditsTheSelectedEntry) {
    VT804ActionClass* action = make("Keyboard Shortcut", 1 << 3, "");
    open(action);
    QWidget* page = editor.funcTab()->currentWidget();
    // The buttons are told apart only by their order on the page, so a button added before them
    // would break this lookup.
    auto* add = page->findChildren<QPushButton*>()[0];
    auto* remove = page->findChildren<QPushButton*>()[1];
    // The last remaining entry cannot be removed.
    EXPECT_FALSE(remove->isEnabled());
    add->click();
    // Two after one click: an action with no stored list already counts as having one empty entry.
    // The new entry is selected, so the edits that follow apply to it.
    EXPECT_EQ(QV754shortcutList(*action).size(), 2u);
    EXPECT_EQ(QV754shortcutListSelectionIndexes(*action), std::vector<std::size_t>{1});
    EXPECT_TRUE(remove->isEnabled());

    auto* op = page->findChild<QComboBox*>("entryOpMenu");
    emit op->activated(1);  // Wait
    auto* interval = page->findChild<QLineEdit*>("intervalField");
    // Setting the text does not send the signal for finished editing, so the test sends it itself.
    // The value 31 is refused: the stored interval stays "0", the field goes back to it and an
    // alert explains why.
    interval->setText("31");
    emit interval->editingFinished();
    EXPECT_EQ(QV754shortcutInterval(*action), "0");
    EXPECT_EQ(interval->text().toStdString(), "0");
    EXPECT_NE(alerts().shown().back().alert.message.find("A value of 31 is out of range."), std::string::npos);
    interval->setText("2.5");
    emit interval->editingFinished();
    EXPECT_EQ(QV754::interval(QV754shortcutList(*action)[1]), "2.5");

    editor.shortcutTable()->setCurrentRow(0);
    page->findChild<QCheckBox*>("cmd")->click();
    // Only the entry in row 0 changes; the Wait entry in row 1 keeps its interval of 2.5.
    EXPECT_EQ(QV754::modkeys(QV754shortcutList(*action)[0]), kQV704flagCommand);
    EXPECT_EQ(op->currentIndex(), 0);
    EXPECT_EQ(interval->text().toStdString(), "0");
    remove->click();
    EXPECT_EQ(QV754shortcutList(*action).size(), 1u);
    // With row 0 gone the Wait entry moves up into its place, and the page must now show that
    // entry, so the box ticked for the removed one is clear.
    EXPECT_TRUE(QV754::isWait(QV754shortcutList(*action)[0]));
    EXPECT_FALSE(page->findChild<QCheckBox*>("cmd")->isChecked());
    editor.closeActionWindow(false);
}

// This check belongs to the shortcut kind and is separate from the Primary Click rule, which does
// not concern the fourth button. A fresh entry has no key, so OK is refused until one is typed.
TEST_F(ActionEditorTest, TheKindsOwnCheckKeepsTheSheetOpenWithItsMessage) {
    VT804ActionClass* action = make("Keyboard Shortcut", 1 << 3, "");
    open(action);
    editor.closeActionWindow(true);
    EXPECT_TRUE(sheetOpen());
    ASSERT_EQ(alerts().shown().size(), 1u);
    EXPECT_EQ(alerts().shown()[0].alert.message, "Key is not assigned.");
    QTest::keyClick(editor.keyNameField(), Qt::Key_A);
    editor.closeActionWindow(true);
    EXPECT_FALSE(sheetOpen());
    pass();
    EXPECT_EQ(QV754::keycode(QV754shortcutList(*action)[0]), 0);
}

// The counterpart of the shortcut page: here the button is the default one and Return closes the
// sheet.
TEST_F(ActionEditorTest, ReturnPressesOkOnTheOtherPages) {
    VT804ActionClass* action = make("Music Control", 1 << 3, "", {{"Music Op", "Next"}});
    open(action);
    EXPECT_TRUE(editor.defaultButton()->isDefault());
    QTest::keyClick(editor.actionWindow(), Qt::Key_Return);
    EXPECT_FALSE(sheetOpen());
}

// Two steps have to work together. Closing the list compares the chosen name with the one shown
// and, if they differ, leaves a choice pending; the field's action then applies a key name only if
// a choice is pending, and uses it up. Names typed by hand never go through the first step.
TEST_F(ActionEditorTest, AKeyNameChosenFromTheListIsAppliedAndOneTypedIsNot) {
    VT804ActionClass* action = make("Keyboard Shortcut", 1 << 3, "");
    open(action);
    const std::string escape = *QV712controlKeyname(53);
    // Typed by hand: the list was never used.
    editor.keyNameCombobBox(5, escape);
    EXPECT_FALSE(QV754::isValidEnter(QV754shortcutList(*action)[0]));
    // Closed on the item already shown: nothing pending.
    editor.comboBoxWillDismiss(escape, escape);
    editor.keyNameCombobBox(5, escape);
    EXPECT_FALSE(QV754::isValidEnter(QV754shortcutList(*action)[0]));
    // Chosen from the list.
    editor.comboBoxWillDismiss(escape, "");
    editor.keyNameCombobBox(5, escape);
    EXPECT_EQ(QV754::keycode(QV754shortcutList(*action)[0]), 53);
    // Once only: the same action again with nothing chosen does nothing.
    setQV754shortcutList(*action, {Dictionary{}});
    editor.keyNameCombobBox(5, escape);
    EXPECT_FALSE(QV754::isValidEnter(QV754shortcutList(*action)[0]));
    editor.closeActionWindow(false);
}

TEST_F(ActionEditorTest, UpToTwentyDroppedPlacesGoToConsecutiveRowsAndAreSelected) {
    VT804ActionClass* action = make("Open", 1 << 3, "");
    open(action);
    std::vector<platform::Url> urls;
    for (int i = 0; i < 25; ++i) urls.push_back(*platform::Url::parse("https://example.org/" + std::to_string(i)));
    editor.dropOpenURLs({urls[0], urls[1]}, 0);
    // The second drop goes in at row 1, between the two places already there. Of its 25 places 20
    // are taken, so the rows are 0, then 0 to 19, then 1: 22 in all, with the new ones at rows 1
    // to 20.
    editor.dropOpenURLs(urls, 1);
    const auto list = QV769openList(*action);
    ASSERT_EQ(list.size(), 22u);
    EXPECT_EQ(QV769bookmarkPath(list[0]), "https://example.org/0");
    EXPECT_EQ(QV769bookmarkPath(list[1]), "https://example.org/0");
    EXPECT_EQ(QV769bookmarkPath(list[20]), "https://example.org/19");
    EXPECT_EQ(QV769bookmarkPath(list[21]), "https://example.org/1");
    std::vector<int> selected;
    for (QListWidgetItem* item : editor.openTable()->selectedItems()) selected.push_back(editor.openTable()->row(item));
    std::sort(selected.begin(), selected.end());
    ASSERT_EQ(selected.size(), 20u);
    EXPECT_EQ(selected.front(), 1);
    EXPECT_EQ(selected.back(), 20);

    // Rows 0 and 21 go as a block above row 3, which is row 2 once they are out.
    editor.moveOpenRows({0, 21}, 3);
    const auto moved = QV769openList(*action);
    // Taking out rows 0 and 21 leaves the places 0 to 19. The target, old row 3, is now row 2, so
    // the block goes in after the first two: 0, 1, then the moved 0 and 1, then 2 and on.
    EXPECT_EQ(QV769bookmarkPath(moved[1]), "https://example.org/1");
    EXPECT_EQ(QV769bookmarkPath(moved[2]), "https://example.org/0");
    EXPECT_EQ(QV769bookmarkPath(moved[3]), "https://example.org/1");
    editor.closeActionWindow(false);
    // The action began with no places, so Cancel must discard both drops and the move.
    EXPECT_TRUE(QV769openList(*action).empty());
}

TEST_F(ActionEditorTest, RowsNamedByAnotherApplicationsDragAreNotMoved) {
    VT804ActionClass* action = make("Open", 1 << 3, "");
    open(action);
    editor.dropOpenURLs(
        {*platform::Url::parse("https://example.org/a"), *platform::Url::parse("https://example.org/b")}, 0);
    // A drag from elsewhere that carries the list's private row data: its
    // places are added, its rows are not taken as rows of this list.
    QMimeData data;
    // This names rows 1 and 0 in the list's own format. If it were trusted, the two places already
    // there would be rearranged.
    data.setData(kQV226OpenTableMovePboardType, "1 0");
    data.setUrls({QUrl("https://example.org/c")});
    QDragEnterEvent enter(QPoint(5, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Item views receive drags on their viewport, so the events go there and not to the table.
    // They are sent by hand with no drag running in this program, so they have no source widget
    // that could pass for this list.
    QCoreApplication::sendEvent(editor.openTable()->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor.openTable()->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    const auto list = QV769openList(*action);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(QV769bookmarkPath(list[0]), "https://example.org/a");
    EXPECT_EQ(QV769bookmarkPath(list[1]), "https://example.org/b");
    // The drop point lies below the two rows, so the new place goes to the end.
    EXPECT_EQ(QV769bookmarkPath(list[2]), "https://example.org/c");
    editor.closeActionWindow(false);
}

// The last two arguments are the space to keep right of and below the controls. In the third call
// the controls end at 280 by 100 in a 300 by 300 page: 280 + 20 leaves the width alone, and 100 +
// 52 gives the height of 152.
TEST(ActionEditorFit, TheWindowFitsItsControlsKeepingItsCentreAndTopEdge) {
    // Rightmost control ends at 300 in a 400 wide page: 80 points too wide.
    // Lowest control ends at 150 in a 200 high page: 50 points too high.
    const QRect fitted = QV226fitWindowFrame(QRect(100, 50, 500, 300), QSize(100, 100), QSize(1000, 1000),
                                             QSize(400, 200), {QRect(10, 10, 100, 40), QRect(20, 100, 280, 50)}, 20, 0);
    // The width drops by 400 - 300 - 20 = 80 to 420. Moving the left edge by half of that, from
    // 100 to 140, keeps the centre at 350. The height drops by 200 - 150 = 50 to 250, and the top
    // edge stays at 50.
    EXPECT_EQ(fitted, QRect(140, 50, 420, 250));
    const QRect clamped = QV226fitWindowFrame(QRect(100, 50, 500, 300), QSize(450, 280), QSize(1000, 1000),
                                              QSize(400, 200), {QRect(20, 100, 280, 50)}, 20, 0);
    // The fit would again give 420 by 250, which is below the minimum of 450 by 280, so the
    // minimum wins. The centre is still 350: 350 - 225 = 125.
    EXPECT_EQ(clamped, QRect(125, 50, 450, 280));
    // Room below for the default button.
    EXPECT_EQ(QV226fitWindowFrame(QRect(0, 0, 300, 300), QSize(0, 0), QSize(1000, 1000), QSize(300, 300),
                                  {QRect(0, 0, 280, 100)}, 20, 52)
                  .height(),
              152);
}

}  // namespace
