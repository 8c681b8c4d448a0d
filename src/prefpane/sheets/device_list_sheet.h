#pragma once
// The device list sheet: a window-modal sheet on the pane's main window over
// the device list sheet's controller. It stays open when the pane cancels its
// sheets.

#include <QDialog>

#include "prefpane/host/sheet_host.h"
#include "prefpane/sheets/device_win_delegate.h"

class QAction;
class QPushButton;
class QV220ListSheetModel;
class QV220ListSheetTable;

class QV220DeviceListSheet final : public QDialog, public SheetController {
    Q_OBJECT

public:
    QV220DeviceListSheet(QV220ListSheetPane& pane, QWidget* mainWindow);
    ~QV220DeviceListSheet() override;

    // Opens the sheet; false when the main window keeps an edit that cannot
    // be committed, or the sheet cannot begin.
    bool showDeviceWindow();
    // Closes it; false (and it stays) when the name being edited cannot be
    // committed.
    bool closeDeviceWindow();

    bool answersCancelByPrefPane() const override { return true; }
    bool cancelByPrefPane() override { return delegate_.cancelByPrefPane(); }

    QV220DeviceWinDelegate& delegate() { return delegate_; }
    QV220ListSheetTable* deviceTable() const { return table_; }
    QPushButton* deleteButton() const { return deleteButton_; }
    // The panels' actions, for the toolbar buttons and the table's menu.
    void import();
    void importTo();
    void exportDevices();
    void rename();
    void removeDevice();

private:
    void changed();
    void validateMenu(std::optional<std::size_t> clickedRow);
    void openPanel(bool intoSelected);

    QV220ListSheetPane& pane_;
    QWidget* mainWindow_;
    QV220DeviceWinDelegate delegate_;
    QV220ListSheetModel* model_;
    QV220ListSheetTable* table_;
    QPushButton* deleteButton_;
    QAction* exportAction_;
    QAction* importAction_;
    QAction* importToAction_;
    QAction* renameAction_;
    bool fromView_ = false;  // the view's own selection is being handed in
};
