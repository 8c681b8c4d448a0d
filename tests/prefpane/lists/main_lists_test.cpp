// The lists' views: rows and icons of the models, and selections kept the
// same between the views and the lists both ways.

#include <QComboBox>
#include <QItemSelectionModel>
#include <QListView>

#include <filesystem>

#include "lists_fixture.h"
#include "prefpane/pane/main_lists.h"
#include "prefpane/pane/pane_icons.h"
#include "prefpane/qt_application.h"

namespace qvtest {
namespace {

// The first device has two applications, the default one and Tool, and the second has just its
// default, so a row count of 2 or 1 tells whose applications are shown.
class MainLists : public ListsTest {
protected:
    void SetUp() override {
        // Widgets and pixmaps need the Qt application object, so it comes before anything else.
        qtApplication();
        ListsTest::SetUp();
        first = storedDevice("First", 1);
        second = storedDevice("Second", 2);
        // An empty folder is enough here: nothing is written into it, so the expected name "Tool"
        // can come only from the path.
        std::filesystem::create_directories(dir.path() / "Tool.app");
        tool = first->insertApplicationWithObject(dir.path() / "Tool.app");
        ASSERT_TRUE(tool);
        moc->processPendingChanges();
        showPane();
    }

    VT802DeviceClass* first = nullptr;
    VT802DeviceClass* second = nullptr;
    VT803AppClass* tool = nullptr;
};

TEST_F(MainLists, ApplicationRowsCarryNamesAndIconsAtPopupSize) {
    auto* model = makeAppListModel(selection->appList());
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->data(model->index(0), Qt::DisplayRole).toString().toStdString(), VT803AppClass::nameForDefault());
    EXPECT_TRUE(model->data(model->index(0), Qt::DecorationRole).value<QIcon>().isNull())
        << "the default application has no file";
    EXPECT_EQ(model->data(model->index(1), Qt::DisplayRole).toString(), "Tool");
    const QIcon icon = model->data(model->index(1), Qt::DecorationRole).value<QIcon>();
    ASSERT_FALSE(icon.isNull());
    // value(0) gives an invalid size when the icon has none, so an empty icon fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(icon.availableSizes().value(0), QSize(kPanePopupIconSize, kPanePopupIconSize));

    // Row 1 is the second device, so the application list is arranged anew and the model goes from
    // 2 rows to 1 without being told by the test.
    records->deviceList().setSelectionIndex(1);
    EXPECT_EQ(model->rowCount(), 1) << "the model follows the list's new arrangement";
    delete model;
}

TEST_F(MainLists, ViewsAndListsSelectTheSameRowBothWays) {
    auto* devices = makeDeviceListModel(records->deviceList());
    auto* apps = makeAppListModel(selection->appList());
    QListView deviceTable;
    QComboBox appPopup, snappingPopup;
    bindListSelection(&deviceTable, devices);
    // Both popups share one model and one list selection, which is how a choice in one reaches the
    // other.
    bindListSelection(&appPopup, apps);
    bindListSelection(&snappingPopup, apps);
    EXPECT_EQ(deviceTable.currentIndex().row(), 0);
    EXPECT_EQ(appPopup.currentIndex(), 0);

    // The user picks the second device in the table.
    deviceTable.selectionModel()->setCurrentIndex(devices->index(1), QItemSelectionModel::ClearAndSelect);
    // The table's new current row selects in the device list, which changes the current device,
    // which in turn refills the applications.
    EXPECT_EQ(selection->currentDevice(), second);
    EXPECT_EQ(appPopup.count(), 1);

    // The list moves the views.
    records->deviceList().setSelectionIndex(0);
    EXPECT_EQ(deviceTable.currentIndex().row(), 0);
    EXPECT_EQ(appPopup.count(), 2);

    // The user chooses in one popup; the other shows the same row.
    emit appPopup.activated(1);
    // Qt emits activated for a user's choice and not for setCurrentIndex(), so emitting it by hand
    // plays the user without moving the popup's own index first.
    EXPECT_EQ(selection->appList().selectedObject(), tool);
    EXPECT_EQ(snappingPopup.currentIndex(), 1);

    // No selection shows no row.
    records->deviceList().setSelectionIndex(std::nullopt);
    EXPECT_FALSE(deviceTable.selectionModel()->hasSelection());
    EXPECT_EQ(appPopup.currentIndex(), -1);
    // The views on the stack outlive the models; a Qt view lets go of its model when the model is
    // destroyed.
    delete apps;
    delete devices;
}

TEST_F(MainLists, KindImagesAndCautionImageExist) {
    EXPECT_TRUE(paneImageNamed("Nonexistent Kind").isNull());
    // EXPECT keeps the loop going, so one run reports every kind whose image is missing.
    for (const char* kind : {"Noaction", "Click", "Scroll", "Shortcut", "System", "Switcher", "Music", "Mission",
                             "Snapping", "Open", "Device"})
        EXPECT_FALSE(paneImageNamed(kind).isNull()) << kind;
    EXPECT_FALSE(paneCautionIcon().isNull());
    EXPECT_FALSE(paneFileIcon(dir.path() / "Tool.app").isNull());
}

}  // namespace
}  // namespace qvtest
