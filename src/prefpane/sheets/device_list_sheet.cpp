/*
 * Builds the device list's menu and buttons and passes their commands to the delegate, which keeps
 * the selection and edits the devices, while the file panels are opened here and hand it the
 * chosen path. On opening, the delegate takes over the pane's selection before the sheet begins;
 * on closing, the sheet must end before the delegate gives the selection back.
 */
#include "prefpane/sheets/device_list_sheet.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "prefpane/host/pane_text.h"
#include "settings/device.h"

QV220DeviceListSheet::QV220DeviceListSheet(QV220ListSheetPane& pane, QWidget* mainWindow)
    : QV220ListSheetOf(pane, mainWindow) {
    setObjectName("DeviceListSheet");
    QMenu* menu = table()->menu();
    exportAction_ = menu->addAction(paneText("Export..."), this, [this] { exportDevices(); });
    importAction_ = menu->addAction(paneText("Import..."), this, [this] { import(); });
    importToAction_ = menu->addAction(paneText("Import to..."), this, [this] { importTo(); });
    renameAction_ = menu->addAction(paneText("Rename"), this, [this] { renameSelected(); });

    auto* importButton = new QPushButton(paneText("Import..."), this);
    auto* exportButton = new QPushButton(paneText("Export..."), this);
    connect(deleteButton(), &QPushButton::clicked, this, [this] { delegate_.removeDevice(); });
    connect(importButton, &QPushButton::clicked, this, [this] { import(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportDevices(); });
    addButton(importButton);
    addButton(exportButton);
}

std::vector<QV220ListSheetRow> QV220DeviceListSheet::rows() const {
    std::vector<QV220ListSheetRow> rows;
    // Row i has to be device i, because the delegate's renaming and selection address devices by
    // row number.
    for (VT802DeviceClass* d : delegate_.devices())
        rows.push_back({QString::fromStdString(d->index()), QString::fromStdString(d->displayName()), true});
    return rows;
}

bool QV220DeviceListSheet::showDeviceWindow() {
    delegate_.showDeviceWindow();
    return begin();
}

bool QV220DeviceListSheet::closeDeviceWindow() {
    // A refused end leaves the sheet open, so the delegate must not yet hand its selection to the
    // pane.
    if (!end()) return false;
    delegate_.didCloseDeviceWindow();
    return true;
}

void QV220DeviceListSheet::import() { openPanel(false); }

void QV220DeviceListSheet::importTo() { openPanel(true); }

void QV220DeviceListSheet::openPanel(bool intoSelected) {
    // Without a proposed name the panel asks for an existing file; exportDevices passes one to
    // save under.
    QV220beginFilePanel(
        this, paneText("Please select a device setting file."), std::nullopt,
        [this, intoSelected](const std::filesystem::path& url) { delegate_.chosenImportFile(url, intoSelected); });
}

void QV220DeviceListSheet::exportDevices() {
    // Built only to learn whether there is anything to export, so that no panel opens for an empty
    // selection. The data written is made again from the selection once a destination is chosen.
    if (!delegate_.devSettingDataFromDeviceTable()) return;
    QV220beginFilePanel(this, paneText("Please select the destination to save a device setting file."),
                        delegate_.proposedExportFileName(),
                        [this](const std::filesystem::path& url) { delegate_.exportTo(url); });
}

void QV220DeviceListSheet::validateMenu(std::optional<std::size_t> clickedRow) {
    const bool attached = hasAttachedSheet();
    // The right-clicked row is settled by the first item, before any is judged.
    QV220applyMenuItemState(exportAction_, delegate_.validateMenuItem(QV220MenuCommand::Export, attached, clickedRow));
    QV220applyMenuItemState(importAction_, delegate_.validateMenuItem(QV220MenuCommand::Import, attached));
    QV220applyMenuItemState(importToAction_, delegate_.validateMenuItem(QV220MenuCommand::ImportTo, attached));
    QV220applyMenuItemState(renameAction_, delegate_.validateMenuItem(QV220MenuCommand::Rename, attached));
}
