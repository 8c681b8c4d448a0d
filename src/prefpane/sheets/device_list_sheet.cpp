#include "prefpane/sheets/device_list_sheet.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "prefpane/host/pane_text.h"
#include "prefpane/sheets/list_sheet_pane.h"
#include "prefpane/sheets/list_sheet_table.h"
#include "settings/device.h"

QV220DeviceListSheet::QV220DeviceListSheet(QV220ListSheetPane& pane, QWidget* mainWindow)
    : QDialog(mainWindow), pane_(pane), mainWindow_(mainWindow), delegate_(pane) {
    setObjectName("DeviceListSheet");
    model_ = new QV220ListSheetModel(
        [this] {
            std::vector<QV220ListSheetRow> rows;
            for (VT802DeviceClass* d : delegate_.devices())
                rows.push_back({QString::fromStdString(d->index()), QString::fromStdString(d->displayName()), true});
            return rows;
        },
        [this](std::size_t row, const std::string& name) { delegate_.rename(row, name); }, this);

    QV220ListSheetTable::Handlers handlers;
    handlers.validateDrop = [this](const QV220ListSheetTable::Urls& urls) {
        const QWidget* modal = QApplication::activeModalWidget();
        return delegate_.validateDrop(urls, attachedSheet(this) != nullptr, modal && modal != this);
    };
    handlers.acceptDrop = [this](const QV220ListSheetTable::Urls& urls) { delegate_.acceptDropURLs(urls); };
    handlers.writeRows = [this](const QV220ListSheetTable::Selection& rows, const std::filesystem::path& folder) {
        return delegate_.writeDraggedRows(folder, rows);
    };
    handlers.aboutToShowMenu = [this](std::optional<std::size_t> row) { validateMenu(row); };
    handlers.selectionChanged = [this] {
        fromView_ = true;
        delegate_.setSelectedRows(table_->selectedRows());
        fromView_ = false;
    };
    table_ = new QV220ListSheetTable(model_, std::move(handlers), this);

    exportAction_ = table_->menu()->addAction(paneText("Export..."), this, [this] { exportDevices(); });
    importAction_ = table_->menu()->addAction(paneText("Import..."), this, [this] { import(); });
    importToAction_ = table_->menu()->addAction(paneText("Import to..."), this, [this] { importTo(); });
    renameAction_ = table_->menu()->addAction(paneText("Rename"), this, [this] { rename(); });

    deleteButton_ = new QPushButton(paneText("Remove"), this);
    auto* importButton = new QPushButton(paneText("Import..."), this);
    auto* exportButton = new QPushButton(paneText("Export..."), this);
    auto* doneButton = new QPushButton(paneText("Done"), this);
    doneButton->setDefault(true);
    connect(deleteButton_, &QPushButton::clicked, this, [this] { removeDevice(); });
    connect(importButton, &QPushButton::clicked, this, [this] { import(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportDevices(); });
    connect(doneButton, &QPushButton::clicked, this, [this] { closeDeviceWindow(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(deleteButton_);
    buttons->addWidget(importButton);
    buttons->addWidget(exportButton);
    buttons->addStretch();
    buttons->addWidget(doneButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(buttons);
    resize(480, 320);

    delegate_.setChangeObserver([this] { changed(); });
}

QV220DeviceListSheet::~QV220DeviceListSheet() { delegate_.setChangeObserver(nullptr); }

void QV220DeviceListSheet::changed() {
    if (!fromView_) table_->reload(delegate_.selectedRows());
    deleteButton_->setEnabled(delegate_.canRemove());
}

bool QV220DeviceListSheet::showDeviceWindow() {
    if (!pane_.commitMainWindowEditing()) return false;
    delegate_.showDeviceWindow();
    pane_.mocUndoRegisterWindow(this);
    return beginSheet(this, mainWindow_, this);
}

bool QV220DeviceListSheet::closeDeviceWindow() {
    if (!table_->commitEditing()) return false;
    pane_.removeAllUndoActions();
    closeAttachedSheets(this);
    endSheet(this, QDialog::Accepted);
    delegate_.didCloseDeviceWindow();
    return true;
}

void QV220DeviceListSheet::import() { openPanel(false); }

void QV220DeviceListSheet::importTo() { openPanel(true); }

void QV220DeviceListSheet::openPanel(bool intoSelected) {
    QV220beginFilePanel(
        this, paneText("Please select a device setting file."), std::nullopt,
        [this, intoSelected](const std::filesystem::path& url) { delegate_.chosenImportFile(url, intoSelected); });
}

void QV220DeviceListSheet::exportDevices() {
    if (!delegate_.devSettingDataFromDeviceTable()) return;
    QV220beginFilePanel(this, paneText("Please select the destination to save a device setting file."),
                        delegate_.proposedExportFileName(),
                        [this](const std::filesystem::path& url) { delegate_.exportTo(url); });
}

void QV220DeviceListSheet::rename() {
    if (delegate_.selectedRows().size() == 1) table_->startRename(*delegate_.selectedRows().begin());
}

void QV220DeviceListSheet::removeDevice() { delegate_.removeDevice(); }

void QV220DeviceListSheet::validateMenu(std::optional<std::size_t> clickedRow) {
    const bool attached = attachedSheet(this) != nullptr;
    QV220applyMenuItemState(exportAction_, delegate_.validateMenuItem(QV220MenuCommand::Export, attached, clickedRow));
    QV220applyMenuItemState(importAction_, delegate_.validateMenuItem(QV220MenuCommand::Import, attached));
    QV220applyMenuItemState(importToAction_, delegate_.validateMenuItem(QV220MenuCommand::ImportTo, attached));
    QV220applyMenuItemState(renameAction_, delegate_.validateMenuItem(QV220MenuCommand::Rename, attached));
}
