// The action table's widgets on the offscreen platform: the selectors, the
// button groups, the device picture and the wheel controls show the table's
// state and hand the user's clicks and held keys to it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include "action_table_fixture.h"
#include "platform/foundation/defaults.h"
#include "prefpane/pane/action_table_view.h"
#include "prefpane/qt_application.h"
#include "prefpane/sheets/host_defaults.h"
#include "prefpane/views/click_editable_text.h"
#include "prefpane/views/mouse_image.h"
#include "settings/kinds/dispatch.h"

namespace {

using qvtest::button;

// Drives an ActionTableView with synthetic clicks and key events and reads the result back from
// the ActionTable, or changes the table and reads the widgets. SetUp puts a four-tab window around
// the view and ends on sixteen buttons with the first button group chosen. The table holds the
// view object while the window holds the widgets, so either side can go first, and the later tests
// rely on that. The sheet flag is the view's answer to whether a sheet is open.
class ActionTableViewTest : public qvtest::ActionTableTest {
protected:
    void SetUp() override {
        qvtest::qtApplication();
        ActionTableTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the code below would go on to use a table that may not exist.
        if (HasFatalFailure()) return;
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        tabs = new QTabWidget(window.get());
        // The order of the titles is the tab index, from 0 for Buttons to 3 for Cursor Snapping.
        // The view gets the first three pages; the fourth stays empty.
        for (const char* title : {"Buttons", "Wheel", "Chording", "Cursor Snapping"})
            pages.push_back(tabs->addTab(new QWidget(tabs), title) >= 0 ? tabs->widget(tabs->count() - 1) : nullptr);
        layout->addWidget(tabs);
        // No delete belongs here: the table takes its view object along when it goes, and this
        // pointer dangles from then on.
        view = new ActionTableView(*table, *tabs, *pages[0], *pages[1], *pages[2]);
        view->sheetAttached = [this] { return sheet; };
        window->resize(800, 600);
        window->show();
        QApplication::setActiveWindow(window.get());
        setButtonCount(16);
        table->selectButtonSelector(0);
    }

    // Cells follow the order in which Qt lists the selector's child buttons: 0 is Command (0x08),
    // 1 Shift (0x02), 2 Option (0x20) and 3 the bit 0x01. The index is not checked.
    QAbstractButton* cell(ModkeyMatrix matrix, int index) const {
        return view->modkeySelector(matrix)->findChildren<QAbstractButton*>()[index];
    }
    void key(QEvent::Type type, int code, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(type, code, modifiers);
        // The event goes where real typing would, to the focus widget, or to the window when
        // nothing has the focus.
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), &event);
    }

    std::unique_ptr<QWidget> window;
    QTabWidget* tabs = nullptr;
    std::vector<QWidget*> pages;
    ActionTableView* view = nullptr;
    bool sheet = false;
};

TEST_F(ActionTableViewTest, ClickedSelectorCellShowsInAllThreeSelectorsAndFiltersTheRows) {
    QTest::mouseClick(cell(ModkeyMatrix::OnWheel, 1), Qt::LeftButton);  // Shift
    for (ModkeyMatrix m : {ModkeyMatrix::OnButton, ModkeyMatrix::OnWheel, ModkeyMatrix::OnChording})
        EXPECT_TRUE(cell(m, 1)->isChecked());
    EXPECT_EQ(view->buttonTable()->model()->rowCount(), 8);
    EXPECT_EQ(table->actionList().arrangedObjects().front()->modkeysVal(), 0x02u);

    // While a sheet is open a click is taken back.
    sheet = true;
    QTest::mouseClick(cell(ModkeyMatrix::OnButton, 0), Qt::LeftButton);
    // Qt toggles a checkable button on the click itself, so refusing the click means unchecking
    // the cell as well as leaving the value at 0x02.
    EXPECT_FALSE(cell(ModkeyMatrix::OnButton, 0)->isChecked());
    EXPECT_EQ(table->modkeySelectors().modkeySelectorValue(), 0x02u);
}

TEST_F(ActionTableViewTest, HeldKeysSelectTheCellsUnlessALabelIsBeingEdited) {
    table->modkeySelectors().registerModKeyEventMonitor();
    key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    // The Meta press carries just the Shift flag. Its own bit is added from the key code: 0x02 |
    // 0x08 = 0x0A.
    key(QEvent::KeyPress, Qt::Key_Meta, Qt::ShiftModifier);
    EXPECT_TRUE(cell(ModkeyMatrix::OnChording, 0)->isChecked());
    EXPECT_TRUE(cell(ModkeyMatrix::OnChording, 1)->isChecked());
    EXPECT_EQ(table->actionList().arrangedObjects().front()->modkeysVal(), 0x0Au);
    // A release may still carry the flag of the released key, so that key's bit is taken out: 0x0A
    // becomes 0x02 here and 0 after the next line.
    key(QEvent::KeyRelease, Qt::Key_Meta, Qt::ShiftModifier | Qt::MetaModifier);
    key(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(table->modkeySelectors().modkeySelectorValue(), 0u);

    // A name being edited keeps the rows where they are while Shift types a
    // capital: in the button table ...
    table->updateActionList();
    view->buttonTable()->edit(view->buttonTable()->model()->index(0, ActionTableModel::NameColumn));
    // With the focus elsewhere the Shift press below would select the cell, so the editor must
    // have the focus before the value means anything.
    ASSERT_TRUE(view->buttonTable()->isAncestorOf(QApplication::focusWidget()));
    key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(table->modkeySelectors().modkeySelectorValue(), 0u);
    // ... and on the wheel tab.
    tabs->setCurrentIndex(kActionTabWheel);
    QV236ClickEditableTextClass* name = view->scrollText(WheelControl::Vertical);
    QTest::mouseDClick(name, Qt::LeftButton);
    ASSERT_TRUE(name->isWriteMode());
    name->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), name);
    key(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(table->modkeySelectors().modkeySelectorValue(), 0u);
    table->modkeySelectors().removeModKeyEventMonitor();
}

TEST_F(ActionTableViewTest, ButtonGroupsAndThePictureChooseTheRowsShown) {
    QList<QAbstractButton*> groups = view->buttonSelector()->findChildren<QAbstractButton*>();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_TRUE(groups[0]->isChecked());
    QTest::mouseClick(groups[1], Qt::LeftButton);
    EXPECT_EQ(table->buttonSelectorSelectedColumn(), 1);
    EXPECT_EQ(table->actionList().arrangedObjects().front()->buttonVal(), button(9));

    // Button 3 pressed on the picture: back to the first group.
    QTest::mousePress(view->mouseImageView(), Qt::MiddleButton);
    EXPECT_TRUE(groups[0]->isChecked());
    // Bit n - 1 stands for button n, so button 3 is 1 << 2 = 4.
    EXPECT_EQ(table->buttonState(), 1u << 2);
    QTest::mouseRelease(view->mouseImageView(), Qt::MiddleButton);
    EXPECT_EQ(table->buttonState(), 0u);

    setButtonCount(5);
    EXPECT_TRUE(view->buttonSelector()->isHidden());
}

TEST_F(ActionTableViewTest, SwitchShowsTheOneWayPairsOfItsAxis) {
    tabs->setCurrentIndex(kActionTabWheel);
    // isHidden asks about the widget's own hidden flag; isVisible would also depend on the tab
    // page in front.
    EXPECT_TRUE(view->scrollButton(WheelControl::Up)->isHidden());
    EXPECT_FALSE(view->scrollButton(WheelControl::Vertical)->isHidden());
    view->scrollWayButton(WheelAxis::Vertical)->click();
    EXPECT_FALSE(view->scrollButton(WheelControl::Up)->isHidden());
    EXPECT_FALSE(view->scrollText(WheelControl::Down)->isHidden());
    EXPECT_TRUE(view->scrollButton(WheelControl::Vertical)->isHidden());
    EXPECT_TRUE(ActionTable::insertActionWithApplication(def, 0, "Roll Up", 0)->prefersToTwoWayScroll());

    // A cleared name shows the default name again.
    QV236ClickEditableTextClass* up = view->scrollText(WheelControl::Up);
    std::string original = up->text().toStdString();
    QTest::mouseDClick(up, Qt::LeftButton);
    up->setText("");
    QTest::keyClick(up, Qt::Key_Return);
    EXPECT_EQ(up->text().toStdString(), original);
}

TEST_F(ActionTableViewTest, TableRowAndListSelectionFollowEachOther) {
    table->updateActionList();
    view->buttonTable()->selectRow(2);
    EXPECT_EQ(table->actionList().selectionIndex(), 2u);
    table->actionList().setSelectionIndex(4);
    EXPECT_EQ(view->buttonTable()->currentIndex().row(), 4);
    EXPECT_EQ(view->buttonTable()->model()->data(view->buttonTable()->model()->index(0, 1)).toString(),
              QString::fromStdString(QV704displayFuncName(*table->actionList().actionAtRow(0))));
}

}  // namespace

namespace {

TEST_F(ActionTableViewTest, WidgetsLeftBehindByTheTableShowNothingAndReachNothing) {
    table->updateActionList();
    // Fetched now because view is gone once the table is reset, while the widgets live on in the
    // window.
    QTableView* buttons = view->buttonTable();
    ASSERT_GT(buttons->model()->rowCount(), 0);
    QAbstractButton* shift = cell(ModkeyMatrix::OnButton, 1);
    table.reset();  // takes its view object along
    EXPECT_EQ(buttons->model()->rowCount(), 0);
    // These last steps have no expectation of their own; they pass if the widgets handle the
    // events without reaching for the destroyed table.
    QTest::mouseClick(shift, Qt::LeftButton);
    QTest::mousePress(buttons, Qt::LeftButton);
    tabs->setCurrentIndex(kActionTabWheel);
}

TEST_F(ActionTableViewTest, LeavingThePaneEmptiesTheListBeforeTheStoreCloses) {
    table->updateActionList();
    table->modkeySelectors().registerModKeyEventMonitor();
    table->removeModKeyEventMonitor();
    EXPECT_FALSE(table->modkeySelectors().hasModKeyEventMonitor());
    EXPECT_EQ(table->actionList().content(), nullptr);
    EXPECT_EQ(view->buttonTable()->model()->rowCount(), 0);
    // Setting up the list alone must not fill it again after the pane was left; updateActionList
    // does that.
    table->setupActionList();
    EXPECT_EQ(table->actionList().content(), nullptr);
    table->updateActionList();
    EXPECT_EQ(view->buttonTable()->model()->rowCount(), 8);
}

}  // namespace

namespace {

TEST_F(ActionTableViewTest, OneLockForTheThreeTabsKeptInTheHostsDefaults) {
    view->modkeyLock(ModkeyMatrix::OnWheel)->click();
    for (ModkeyMatrix m : {ModkeyMatrix::OnButton, ModkeyMatrix::OnWheel, ModkeyMatrix::OnChording})
        EXPECT_TRUE(view->modkeyLock(m)->isChecked());
    EXPECT_TRUE(table->modkeySelectors().modkeyLock(ModkeyMatrix::OnButton));
    std::optional<platform::Value> saved = platform::defaults::get(kModkeySelectorLockedKey, kPaneHostDefaultsDomain);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->boolean(), true);

    // A new main view starts locked.
    table->modkeySelectors().changeModkeyLock(false);
    window.reset();
    ActionTable other(ActionTable::Pane{});
    // Declared after other, so the tabs and pages are destroyed before the table whose view uses
    // them.
    QTabWidget tabs2;
    QWidget a, b, c;
    new ActionTableView(other, tabs2, a, b, c);
    // changeModkeyLock(false) above unlocked the old selectors but left the saved value at true,
    // which is what the new view reads.
    EXPECT_TRUE(other.modkeySelectors().modkeyLock(ModkeyMatrix::OnChording));
    platform::defaults::remove(kModkeySelectorLockedKey, kPaneHostDefaultsDomain);
}

}  // namespace
