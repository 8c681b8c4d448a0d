// The two list sheets as windows on the offscreen platform: opening on the
// main window, a name edited in place and committed when the sheet closes,
// the order of the closing steps, the pane's cancelling of its sheets, and
// files dropped on the table.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "list_sheets_fixture.h"
#include "prefpane/host/sheet_chain.h"
#include "prefpane/host/sheet_host.h"
#include "prefpane/host/undo_bridge.h"
#include "prefpane/qt_application.h"
#include "prefpane/sheets/app_list_sheet.h"
#include "prefpane/sheets/device_list_sheet.h"

namespace fs = std::filesystem;
using platform::Array;
using Calls = std::vector<std::string>;

namespace {

class SheetsTest : public qvtest::ListSheetsTest {
protected:
    void SetUp() override {
        qvtest::qtApplication();
        ListSheetsTest::SetUp();
        mainWindow = std::make_unique<QWidget>();
        mainWindow->resize(600, 400);
        mainWindow->show();
    }
    void TearDown() override {
        closeAttachedSheets(mainWindow.get());
        mainWindow.reset();
    }

    // Types the name into the editor that renaming opened.
    static void typeName(QV220ListSheetTable* table, const QString& name) {
        auto* editor = table->viewport()->findChild<QLineEdit*>();
        ASSERT_TRUE(editor);
        editor->selectAll();
        QTest::keyClicks(editor, name);
    }

    // A drag of the files over the table, then the drop: whether the table
    // took it.
    static bool drop(QV220ListSheetTable* table, const std::vector<fs::path>& files) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const fs::path& f : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f.string())));
        mime.setUrls(urls);
        const QPoint at(10, 10);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table->viewport(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table->viewport(), &dropped);
        return dropped.isAccepted();
    }

    std::unique_ptr<QWidget> mainWindow;
};

TEST_F(SheetsTest, DeviceSheetCommitsTheNameThenHandsItsRowToTheMainWindow) {
    addDevice(1, "First");
    VT802DeviceClass* second = addDevice(2, "Second");
    pane->deviceIndex = 1;
    QV220DeviceListSheet sheet(*pane, mainWindow.get());

    pane->mainWindowCommits = false;  // an edit in the main window that cannot be committed
    EXPECT_FALSE(sheet.showDeviceWindow());
    EXPECT_EQ(attachedSheet(mainWindow.get()), nullptr);
    pane->mainWindowCommits = true;
    pane->takeCalls();

    ASSERT_TRUE(sheet.showDeviceWindow());
    EXPECT_EQ(attachedSheet(mainWindow.get()), &sheet);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(pane->takeCalls(), (Calls{"commitMainWindowEditing"}));
    EXPECT_TRUE(UndoBridge::isMOCUndoRegisteredWindow(&sheet));
    EXPECT_EQ(sheet.table()->selectedRows(), (QV220ListSheetTable::Selection{1}));
    EXPECT_EQ(sheet.table()->model()->rowCount(), 2);
    EXPECT_TRUE(sheet.deleteButton()->isEnabled());

    // The pane's cancelling passes over this sheet: it stays.
    cancelAttachedSheet(mainWindow.get());
    EXPECT_EQ(attachedSheet(mainWindow.get()), &sheet);

    sheet.table()->startRename(1);
    typeName(sheet.table(), "Renamed");
    ASSERT_TRUE(sheet.closeDeviceWindow());
    EXPECT_EQ(second->displayName(), "Renamed");
    EXPECT_EQ(pane->takeCalls(), (Calls{"removeAllUndoActions", "setDeviceSelectionIndex 1", "removeActionListFilter",
                                        "updateActionList", "changeButtonCount"}));
    EXPECT_EQ(attachedSheet(mainWindow.get()), nullptr);
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(SheetsTest, FilesDroppedOnTheDeviceTable) {
    addDevice(1, "First");
    QV220DeviceListSheet sheet(*pane, mainWindow.get());
    ASSERT_TRUE(sheet.showDeviceWindow());

    EXPECT_FALSE(drop(sheet.table(), {dir.path() / "notes.txt"}));
    fs::path file = writeDevFile("more.qvsetting_dev", Array{devDic(2, "Second"), devDic(3, "Third")});
    EXPECT_TRUE(drop(sheet.table(), {file}));
    EXPECT_EQ(sheet.table()->model()->rowCount(), 1);  // added after the drop has finished
    advance();
    EXPECT_EQ(deviceNames(), (std::vector<std::string>{"First", "Second", "Third"}));
    EXPECT_EQ(sheet.table()->model()->rowCount(), 3);
    EXPECT_EQ(sheet.table()->selectedRows(), (QV220ListSheetTable::Selection{1, 2}));
    EXPECT_TRUE(takeMessages().empty());

    // While a sheet is attached to the device sheet, nothing is taken.
    QDialog panel;
    ASSERT_TRUE(beginSheet(&panel, &sheet));
    EXPECT_FALSE(drop(sheet.table(), {file}));
    endSheet(&panel, QDialog::Rejected);
}

TEST_F(SheetsTest, ApplicationSheetClosesWhenThePaneCancelsItsSheets) {
    pane->device = addDevice(1, "Mouse");
    pane->appIndex = 0;
    QV222AppListSheet sheet(*pane, mainWindow.get());
    ASSERT_TRUE(sheet.showAppWindow());
    EXPECT_FALSE(sheet.actionButton()->isHidden());
    EXPECT_FALSE(sheet.deleteButton()->isEnabled());  // the default application is selected
    sheet.deleteButton()->click();
    EXPECT_EQ(sheet.table()->model()->rowCount(), 2);

    sheet.table()->selectRow(1);
    EXPECT_EQ(sheet.delegate().selectedRows(), (QV222AppWinDelegate::Rows{1}));
    EXPECT_TRUE(sheet.deleteButton()->isEnabled());
    sheet.table()->startRename(1);
    typeName(sheet.table(), "Browser");
    pane->takeCalls();

    cancelAttachedSheet(mainWindow.get());
    EXPECT_EQ(attachedSheet(mainWindow.get()), nullptr);
    EXPECT_EQ(pane->device->applications().back()->displayName(), "Browser");
    EXPECT_EQ(pane->takeCalls(), (Calls{"removeAllUndoActions", "setAppSelectionIndex 1", "updateActionList"}));
}

TEST_F(SheetsTest, KeyboardCopyAndPasteFollowTheMenuRules) {
    pane->device = addDevice(1, "Mouse");
    QV222AppListSheet sheet(*pane, mainWindow.get());
    ASSERT_TRUE(sheet.showAppWindow());
    QGuiApplication::clipboard()->clear();

    sheet.delegate().setSelectedRows({0, 1});
    sheet.copyAction()->trigger();  // with two rows selected the menu offers nothing
    EXPECT_FALSE(sheet.delegate().appDicsFromPasteBoard());

    sheet.delegate().setSelectedRows({1});
    sheet.copyAction()->trigger();
    ASSERT_TRUE(sheet.delegate().appDicsFromPasteBoard());

    // The pasted Safari equals the listed one: it is selected, nothing is asked.
    sheet.delegate().setSelectedRows({});
    sheet.pasteAction()->trigger();
    EXPECT_EQ(sheet.table()->selectedRows(), (QV220ListSheetTable::Selection{1}));
    EXPECT_TRUE(alerts().shown().empty());
    EXPECT_EQ(pane->device->applications().size(), 2u);
}

TEST_F(SheetsTest, SnappingTargetsHideTheActionButton) {
    pane->snapping = true;
    ASSERT_TRUE(VT803snapping::insertSnappingAppWithObject(std::monostate{}, moc.get()));
    QV222AppListSheet sheet(*pane, mainWindow.get());
    ASSERT_TRUE(sheet.showAppWindow());
    EXPECT_TRUE(sheet.actionButton()->isHidden());
    EXPECT_FALSE(drop(sheet.table(), {writeAppFile("one.qvsetting_app", Array{appDic("A.app", "A")})}));
    EXPECT_TRUE(drop(sheet.table(), {writeApp("Alpha", "com.example.alpha")}));
    advance();
    EXPECT_EQ(sheet.table()->model()->rowCount(), 2);
}

}  // namespace
