// The real pane with its view: each sheet and window opens from its control
// on the main window, the pane's cancelling of its sheets closes what may be
// closed, and the action editor opened from a row edits that row's action,
// its OK reaching the store and the agent.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/defaults.h"
#include "prefpane/host/sheet_host.h"
#include "prefpane/pane/action_table.h"
#include "prefpane/pane/action_table_view.h"
#include "prefpane/pane/agent_commands.h"
#include "prefpane/pane/device_records.h"
#include "prefpane/pane/main_list_selection.h"
#include "prefpane/pane/pane.h"
#include "prefpane/pane/pane_sheets.h"
#include "prefpane/qt_application.h"
#include "prefpane/real_pane_fixture.h"
#include "prefpane/sheets/action_editor.h"
#include "prefpane/sheets/app_list_sheet.h"
#include "prefpane/sheets/chording_sheet.h"
#include "prefpane/sheets/device_list_sheet.h"
#include "prefpane/sheets/recommended_settings.h"
#include "prefpane/sheets/registry_dump.h"
#include "prefpane/sheets/speed_help.h"
#include "prefpane/sheets/wheel_mode_sheet.h"
#include "services/command_channel.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/cursor_speed.h"
#include "settings/definitions.h"
#include "settings/device.h"
#include "settings/device_settings.h"
#include "settings/kinds/dispatch.h"
#include "settings/user_info.h"
#include "sim/catalogue.h"
#include "sim/local_distributed.h"
#include "sim/runtime.h"
#include "sim/session.h"
#include "sim/system.h"
#include "support/bundles.h"
#include "support/test_home.h"

namespace qvtest {
namespace {

using Sheets = vantorel_Quorvel_prefpane::SheetsHost;

// Each test starts with the view shown, the pane entered, one mouse plugged in and selected, and
// no recorded commands. Tests work the controls by object name through press() and judge the
// result by attachedSheet() on the main window.
class PaneSheets : public RealPaneTest {
protected:
    void SetUp() override {
        RealPaneTest::SetUp();
        // A failed ASSERT in the base SetUp() returns only from there, so without this check the
        // lines below could run on a missing view or pane.
        if (HasFatalFailure()) return;
        // A child widget counts as visible only when its ancestors are shown, and the mouse clicks
        // need rows that are laid out.
        view->show();
        pane->willSelect();
        pane->didSelect();
        sim::plugUsbMouse(session.devices(), 5);
        session.runtime().runPending();
        ASSERT_TRUE(pane->currentDevice);
        ASSERT_EQ(pane->mainWindow, view.get());
        // Drops what entering the pane and plugging in the mouse posted, so sent() reports only
        // what the test itself causes.
        session.runtime().distributed().clearRecords();
    }
    void TearDown() override {
        // A test may have left the pane or destroyed it already, and leaving is done once only.
        if (pane && pane->managedObjectContext) pane->willUnselect();
        RealPaneTest::TearDown();
    }

    // The commands posted since the last call.
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        // Posts without a command string are passed over. Clearing the records afterwards is what
        // makes each call start from the last one.
        for (const auto& p : session.runtime().distributed().posts())
            if (const std::string* command = platform::stringAt(p.userInfo, kVT824commandKey)) out.push_back(*command);
        session.runtime().distributed().clearRecords();
        return out;
    }

    // Clicks the main window's control of that name, a button or a menu item.
    void press(const char* name) {
        // Buttons are looked up before menu actions. A name that matches neither fails the test
        // without stopping it, so later checks still run.
        if (auto* button = view->findChild<QAbstractButton*>(QString::fromLatin1(name))) {
            button->click();
        } else if (auto* item = view->findChild<QAction*>(QString::fromLatin1(name))) {
            item->trigger();
        } else {
            ADD_FAILURE() << "no control " << name;
        }
    }

    Sheets& sheets() { return pane->sheets(); }
};

TEST_F(PaneSheets, EachSheetOpensFromItsControlOnTheMainWindowAndTheCancelClosesWhatMayClose) {
    struct Case {
        const char* control;
        // Called after the control is pressed, with the host that made the sheet, to name the
        // dialog expected on the main window.
        std::function<QDialog*(Sheets&)> sheet;
        // True for a sheet that the pane's cancel must leave up and that has to be closed by its
        // own method.
        bool staysOnCancel = false;
    };
    const std::vector<Case> cases = {
        {"showDeviceWindow", [](Sheets& s) { return static_cast<QDialog*>(&s.deviceSheet()); }, true},
        {"showAppWindow", [](Sheets& s) { return static_cast<QDialog*>(&s.appSheet()); }},
        {"showWheelModeWindow", [](Sheets& s) { return s.wheelModeSheet().wheelModeWindow(); }},
        {"newOperation", [](Sheets& s) { return s.chordingSheet().opWindow(); }},
        {"showAnalyzerWindow", [](Sheets& s) { return s.analyzer().mainWindow(); }},
        {"showIORegWindow", [](Sheets& s) { return s.registryDump().mainWindow(); }},
    };
    // Each round has to end with nothing attached, since an open sheet keeps the next control from
    // opening its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        press(c.control);
        QDialog* sheet = c.sheet(sheets());
        ASSERT_TRUE(sheet);
        EXPECT_EQ(attachedSheet(pane->mainWindow), sheet);
        EXPECT_TRUE(sheet->isVisible());
        // While it is up, another control opens nothing over the main window.
        press("showAppWindow");
        // In the showAppWindow round this presses the sheet's own control a second time, and the
        // same sheet must stay.
        EXPECT_EQ(attachedSheet(pane->mainWindow), sheet);

        pane->cancelAttachedSheet();
        // The device list refuses the pane's cancel and is still attached, so it is closed through
        // closeDeviceWindow(), which reports whether it did close.
        if (c.staysOnCancel) {
            EXPECT_EQ(attachedSheet(pane->mainWindow), sheet);
            EXPECT_TRUE(sheets().deviceSheet().closeDeviceWindow());
        }
        EXPECT_EQ(attachedSheet(pane->mainWindow), nullptr);
        EXPECT_FALSE(sheet->isVisible());
    }
    EXPECT_EQ(sheets().analyzer().openInterfaces(), 0u) << "the cancelled analyzer let its interfaces go";
}

TEST_F(PaneSheets, TheDeviceChosenInTheDeviceListSheetIsTheMainWindowsOnClosing) {
    sim::PlugOptions other;
    other.vendorID = 0x0702;
    other.productID = 2;
    sim::plugUsbMouse(session.devices(), 3, other);
    session.runtime().runPending();
    // The row arithmetic below relies on exactly two devices.
    ASSERT_EQ(pane->deviceRecords()->deviceList().size(), 2u);
    VT802DeviceClass* first = pane->currentDevice;

    press("showDeviceWindow");
    QV220DeviceListSheet& sheet = sheets().deviceSheet();
    ASSERT_EQ(attachedSheet(pane->mainWindow), &sheet);
    const std::size_t shown = *pane->deviceRecords()->deviceList().selectionIndex();
    EXPECT_EQ(sheet.delegate().selectedRows(), std::set<std::size_t>{shown}) << "the sheet opens on the shown device";
    // With two rows, 1 - shown is the other one: 0 gives 1 and 1 gives 0.
    sheet.delegate().setSelectedRows({1 - shown});
    // Closing hands the sheet's row to the main list. From there the current device, the
    // application list and the action table follow in turn.
    ASSERT_TRUE(sheet.closeDeviceWindow());
    EXPECT_EQ(attachedSheet(pane->mainWindow), nullptr);
    ASSERT_TRUE(pane->currentDevice);
    EXPECT_NE(pane->currentDevice, first);
    EXPECT_EQ(pane->actionTable().actionList().content(), pane->mainListSelection()->appList().selectedObject())
        << "the action table shows the chosen device's application";
}

TEST_F(PaneSheets, TheSpeedHelpAndTheRecommendedSettingsAreWindowsOfTheirOwnThatLeavingCloses) {
    ASSERT_TRUE(pane->sensitivityText && pane->trackingText);
    press("showSpeedHelp");
    QWidget* help = sheets().speedHelp().window();
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(pane->cursorSpeedHelpWindow, help);
    // The help is not a sheet, so it does not block the main window and the next control can still
    // open its window.
    EXPECT_EQ(attachedSheet(pane->mainWindow), nullptr);
    // The panel's zero button works on the main window's tracking field.
    sheets().speedHelp().zeroButton()->click();
    EXPECT_EQ(pane->trackingText->text(), "0");

    // The recommended settings of the shown device, after the sharing question.
    press("showRecommendedWindow");
    // One window is shared by the whole process, so it outlives the pane and is released at the
    // end of the test to keep later tests from finding it.
    VT838RecdWinClass& recommended = VT838RecdWinClass::sharedWindow();
    EXPECT_TRUE(recommended.isShown());
    EXPECT_EQ(recommended.curDevice, pane->currentDevice);
    EXPECT_EQ(session.system().alerts().openSheets(), 1u);
    // The sharing question waits as a simulated alert; it is answered here so that none is open
    // when the pane is asked to leave.
    session.system().alerts().endSheet(1);

    ASSERT_TRUE(pane->shouldUnselect());
    pane->willUnselect();
    // The help window is closed by leaving but not destroyed, so the pointer can still be asked.
    EXPECT_FALSE(help->isVisible());
    EXPECT_FALSE(recommended.isShown());
    VT838RecdWinClass::releaseSharedWindow();
}

TEST_F(PaneSheets, ARowOpensTheEditorOnItsActionAndOkReachesTheStoreAndTheAgent) {
    // The buttons tab: a double click on the function of the fourth button.
    ASSERT_EQ(pane->actionTable().mainTabSelectedIndex(), kActionTabButtons);
    QTableView* table = pane->buttonTable;
    // The row used is 3, counted from zero, so the table needs at least four.
    ASSERT_TRUE(table && table->model()->rowCount() > 3);
    const QModelIndex cell = table->model()->index(3, ActionTableModel::FunctionColumn);
    // The click position comes from the cell's rectangle, which lies inside the viewport only once
    // the row is scrolled into view.
    table->scrollTo(cell);
    const QPoint at = table->visualRect(cell).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);

    QV226ActionWinDelegate& editor = sheets().actionEditor();
    VT804ActionClass* action = pane->actionTable().actionList().actionAtRow(3);
    ASSERT_TRUE(action);
    // The editor works on the store's own action and not on a copy, so a cancel has to put the old
    // values back.
    ASSERT_EQ(editor.targetAction(), action);
    EXPECT_EQ(attachedSheet(pane->mainWindow), editor.actionWindow());
    const std::string before = action->selector();

    const auto items = QV704selectorItems(*action);
    // changeKind() takes a position in this action's list of kinds, so the name is first turned
    // into an index. The list is kept unchanged, and the same position serves again further down.
    const auto system = std::find(items.begin(), items.end(), "System Control");
    ASSERT_NE(system, items.end());
    editor.changeKind(static_cast<std::size_t>(system - items.begin()));
    editor.closeActionWindow(true);
    EXPECT_EQ(attachedSheet(pane->mainWindow), nullptr);
    // Commands go out after a delay, so simulated time moves just past it; the extra 0.05 seconds
    // keeps the timer from falling on the edge.
    session.runtime().advance(kAgentCommandsDelay + 0.05);
    EXPECT_EQ(action->selector(), "System Control");
    // The agent reads the settings from the store, so a command sent before the save would have it
    // load the old ones.
    EXPECT_FALSE(pane->managedObjectContext->hasChanges()) << "the command saved the store first";
    // The whole edit leads to a single command, not one for each change made in the editor.
    EXPECT_EQ(sent(), std::vector<std::string>{kVT824deviceActionCmd});

    // Undo in the main window takes the whole edit back.
    pane->managedObjectContext->undoManager()->undo();
    EXPECT_EQ(action->selector(), before);
    session.runtime().advance(kAgentCommandsDelay + 0.05);
    // An undo changes the stored action as well, so the agent has to be told once more.
    EXPECT_EQ(sent(), std::vector<std::string>{kVT824deviceActionCmd});

    // Opened again and cancelled by the pane: the action is as it was.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(editor.targetAction(), action);
    // Changes the kind before the cancel, so there is an edit to take back and the check on the
    // selector proves something.
    editor.changeKind(static_cast<std::size_t>(system - items.begin()));
    pane->cancelAttachedSheet();
    EXPECT_EQ(editor.targetAction(), nullptr);
    EXPECT_EQ(action->selector(), before);
    // Pending changes reach the undo manager when they are processed, so without this step
    // canUndo() could be false merely because it was asked too early. The earlier edit was undone
    // above and no longer counts.
    pane->managedObjectContext->processPendingChanges();
    EXPECT_FALSE(pane->managedObjectContext->undoManager()->canUndo()) << "the cancelled edit left no undo step";
}

TEST_F(PaneSheets, TheWheelTabsButtonsAndTheChordingTabsNamesOpenTheirSheets) {
    pane->mainTab->setCurrentIndex(static_cast<int>(kActionTabWheel));
    ASSERT_EQ(pane->actionTable().mainTabSelectedIndex(), kActionTabWheel);
    ASSERT_TRUE(pane->scrollUpButton);
    // Unlike a table row, the wheel button stands for one fixed scroll direction, so the editor's
    // target is checked by its scroll value.
    pane->scrollUpButton->click();
    QV226ActionWinDelegate& editor = sheets().actionEditor();
    ASSERT_TRUE(editor.targetAction());
    EXPECT_EQ(editor.targetAction()->scroll(), "Roll Up");
    EXPECT_EQ(attachedSheet(pane->mainWindow), editor.actionWindow());
    // False closes the editor without keeping the edit, where the test above passes true for OK.
    editor.closeActionWindow(false);
    EXPECT_EQ(attachedSheet(pane->mainWindow), nullptr);

    // A chord of the user's: its name opens the chording sheet on it, its
    // function the editor.
    pane->mainTab->setCurrentIndex(static_cast<int>(kActionTabChording));
    // 0x3 has the two lowest bits set, 1 << 0 and 1 << 1, so the chord is made of two buttons.
    ASSERT_EQ(ActionTable::addChordingActionWithDevice(pane->currentDevice, 0x3, ""), 0);
    // The chord was added to the device directly and not through the table, so the table has to
    // read its actions again before it has the row.
    pane->actionTable().updateActionList();
    QTableView* table = pane->chordingTable;
    ASSERT_TRUE(table && table->model()->rowCount() > 0);
    // The column decides what a double click opens: the name leads to the chording sheet, the
    // function column to the action editor.
    const QModelIndex name = table->model()->index(0, ActionTableModel::NameColumn);
    const QPoint at = table->visualRect(name).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(attachedSheet(pane->mainWindow), sheets().chordingSheet().opWindow());
    EXPECT_EQ(sheets().chordingSheet().targetAction(), pane->actionTable().actionList().actionAtRow(0));
    sheets().chordingSheet().closeOpWindow();
    EXPECT_EQ(attachedSheet(pane->mainWindow), nullptr);
}

TEST_F(PaneSheets, TheDPILevelsShowForADeviceWithThemAndFollowARestore) {
    sim::PlugOptions other;
    other.vendorID = 0x0702;
    other.productID = 2;
    sim::plugUsbMouse(session.devices(), 3, other);
    session.runtime().runPending();
    auto& list = pane->deviceRecords()->deviceList();
    ASSERT_EQ(list.size(), 2u);
    // Remembers the row of the device without levels; in a list of two the other row is 1 - plain.
    const std::size_t plain = *list.selectionIndex();
    VT802DeviceClass* gaming = list.arrangedObjects()[1 - plain];
    // A level is a dictionary with its number under "value", the same form in the definition and
    // in the user's list.
    auto level = [](int value) { return platform::Value(platform::Dictionary{{"value", value}}); };
    // The definition has four levels and the user's list two, so the table's row count tells which
    // of them is shown.
    gaming->setDeviceDefinition(std::make_shared<VT834DeviceDefinition>(
        "Test",
        platform::Dictionary{{"dpiCount", 4},
                             {"dpiMinValue", 200},
                             {"dpiMaxValue", 8000},
                             {"dpiValues", platform::Array{level(400), level(800), level(1600), level(3200)}}}));
    setQV702dpiValues(*gaming, platform::Array{level(500), level(1000)});

    auto* box = view->findChild<QWidget*>(QStringLiteral("dpiTable"));
    ASSERT_TRUE(box);
    auto* table = box->findChild<QTableView*>();
    ASSERT_TRUE(table);
    EXPECT_FALSE(box->isVisible());
    // The levels were set while the other device was shown, so this selection is what shows the
    // box and fills the table with the user's two.
    list.setSelectionIndex(1 - plain);
    ASSERT_EQ(pane->currentDevice, gaming);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(table->model()->rowCount(), 2);

    press("initializeButton");
    ASSERT_EQ(session.system().alerts().openSheets(), 1u);
    // The button asks first, and answer 0 lets the restore go on. The user's two levels give way
    // to the definition's four, and the table follows while the device stays selected.
    session.system().alerts().endSheet(0);
    EXPECT_EQ(table->model()->rowCount(), 4) << "the definition's levels again";

    list.setSelectionIndex(plain);
    EXPECT_FALSE(box->isVisible());
}

TEST_F(PaneSheets, AViewThatGoesBeforeThePaneTakesTheSheetsWithIt) {
    // As the host window ends: the pane is left, the window goes, then the
    // pane. Every sheet was made on the way, the last one still open.
    for (const char* control : {"showWheelModeWindow", "newOperation", "showIORegWindow", "showSpeedHelp"}) {
        press(control);
        // The speed help attaches no sheet, so after it this call finds nothing to close.
        pane->cancelAttachedSheet();
    }
    pane->mainTab->setCurrentIndex(static_cast<int>(kActionTabWheel));
    pane->scrollUpButton->click();
    ASSERT_TRUE(sheets().actionEditor().targetAction());
    pane->cancelAttachedSheet();
    press("showDeviceWindow");
    // The pane's cancel would leave this sheet up and block the next one, so it is closed by its
    // own method.
    ASSERT_TRUE(sheets().deviceSheet().closeDeviceWindow());
    press("showAppWindow");
    ASSERT_TRUE(attachedSheet(pane->mainWindow));
    ASSERT_TRUE(pane->shouldUnselect());
    // The application sheet is still open here on purpose: leaving the pane has to close it before
    // the store's objects go.
    pane->willUnselect();
    EXPECT_EQ(attachedSheet(pane->mainWindow), nullptr) << "nothing stays open on the store's objects";
    // The view owns the widgets and goes first, so the pane is destroyed when they no longer exist
    // and must not touch them. TearDown() then finds no pane and skips leaving it.
    view.reset();
    pane.reset();
}

}  // namespace
}  // namespace qvtest
