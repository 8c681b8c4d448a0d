#pragma once
// The device list sheet: a window-modal sheet on the pane's main window over
// the device list sheet's controller. It stays open when the pane cancels its
// sheets.

#include "prefpane/sheets/device_win_delegate.h"
#include "prefpane/sheets/list_sheet.h"

class QAction;

class QV220DeviceListSheet final : public QV220ListSheetOf<QV220DeviceWinDelegate> {
public:
    QV220DeviceListSheet(QV220ListSheetPane& pane, QWidget* mainWindow);

    // Opens the sheet; false when the main window keeps an edit that cannot
    // be committed, or the sheet cannot begin.
    bool showDeviceWindow();
    // Closes it; false (and it stays) when the name being edited cannot be
    // committed.
    bool closeDeviceWindow();
    bool cancelByPrefPane() override { return delegate_.cancelByPrefPane(); }

    void import();
    void importTo();
    void exportDevices();

protected:
    std::vector<QV220ListSheetRow> rows() const override;
    void validateMenu(std::optional<std::size_t> clickedRow) override;
    bool closeSheet() override { return closeDeviceWindow(); }

private:
    void openPanel(bool intoSelected);

    QAction* exportAction_;
    QAction* importAction_;
    QAction* importToAction_;
    QAction* renameAction_;
};
