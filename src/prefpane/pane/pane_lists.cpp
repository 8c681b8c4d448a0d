// The pane's device list and application list: the controllers it owns
// while selected, what they ask of the rest of the pane, the list views of
// the main window and the application panel.

#include <QComboBox>
#include <QHBoxLayout>
#include <QListView>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "prefpane/pane/app_list_filter.h"
#include "prefpane/pane/app_panel.h"
#include "prefpane/pane/app_panel_dialog.h"
#include "prefpane/pane/device_records.h"
#include "prefpane/pane/main_list_selection.h"
#include "prefpane/pane/main_lists.h"
#include "prefpane/pane/pane_lists.h"

QWidget* vantorel_Quorvel_prefpane::makeListViews() {
    // A few rows of devices; the tabs below keep the room.
    constexpr int kDeviceTableHeight = 120;
    auto* devices = new QListView(view_);
    devices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    devices->setMaximumHeight(kDeviceTableHeight);
    deviceTable = devices;
    // The device tabs' popup goes with the controls the snapping tab hides;
    // that tab has a popup of its own on its page.
    if (commonControls) {
        auto* common = new QHBoxLayout(commonControls);
        common->setContentsMargins(0, 0, 0, 0);
        appPopupButton = new QComboBox(commonControls);
        common->addWidget(appPopupButton, 1);
        common->addStretch(1);
    }
    if (mainTab && mainTab->count() > kPaneSnappingTab) {
        QWidget* page = mainTab->widget(kPaneSnappingTab);
        auto* pageLayout = new QVBoxLayout(page);
        appSnappingPopupButton = new QComboBox(page);
        pageLayout->addWidget(appSnappingPopupButton);
        pageLayout->addStretch(1);
    }
    return devices;
}

void vantorel_Quorvel_prefpane::makeListControllers() {
    if (!listsHost_) listsHost_ = std::make_unique<ListsHost>(*this);
    VT814Context* moc = managedObjectContext.get();
    if (!deviceRecords_) deviceRecords_ = std::make_unique<DeviceRecordSync>(*listsHost_, moc);
    if (!mainListSelection_)
        mainListSelection_ = std::make_unique<MainListSelection>(*listsHost_, moc, deviceRecords_->deviceList());
}

void vantorel_Quorvel_prefpane::bindListViews() {
    unbindListViews();
    if (!deviceRecords_ || !mainListSelection_) return;
    if (deviceTable) {
        auto* model = makeDeviceListModel(deviceRecords_->deviceList());
        bindListSelection(deviceTable, model);
        listModels_.push_back(model);
    }
    if (appPopupButton || appSnappingPopupButton) {
        // One model for both popups: the same rows with the same icons.
        auto* model = makeAppListModel(mainListSelection_->appList());
        for (QComboBox* popup : {appPopupButton, appSnappingPopupButton})
            if (popup) bindListSelection(popup, model);
        listModels_.push_back(model);
    }
}

void vantorel_Quorvel_prefpane::unbindListViews() {
    // No model outlives the lists it shows; the views fall back to empty
    // models of their own.
    for (QObject* model : listModels_) delete model;
    listModels_.clear();
}

void vantorel_Quorvel_prefpane::openAppPanel(QWidget* window, std::function<void(const VT803AppObject&)> receiver) {
    if (!appPanel_) {
        appPanelUi_ = std::make_unique<AppPanelDialog>();
        appPanel_ = std::make_unique<AppPanelController>(*appPanelUi_);
        appPanelUi_->setController(appPanel_.get());
    }
    appPanel_->openAppPanel(window ? window : mainWindow, std::move(receiver));
}
