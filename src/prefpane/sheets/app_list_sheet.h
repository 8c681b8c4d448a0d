#pragma once
// The application list sheet: a window-modal sheet on the pane's main window
// over the application list sheet's controller, with Copy and Paste of
// application settings. It closes when the pane cancels its sheets.

#include <QDialog>

#include "prefpane/host/sheet_host.h"
#include "prefpane/sheets/app_win_delegate.h"

class QAction;
class QPushButton;
class QV220ListSheetModel;
class QV220ListSheetTable;

class QV222AppListSheet final : public QDialog, public SheetController {
    Q_OBJECT

public:
    QV222AppListSheet(QV220ListSheetPane& pane, QWidget* mainWindow);
    ~QV222AppListSheet() override;

    // Opens the sheet; false when the main window keeps an edit that cannot
    // be committed, or the sheet cannot begin.
    bool showAppWindow();
    // Closes it; false (and it stays) when the name being edited cannot be
    // committed.
    bool closeAppWindow();

    bool answersCancelByPrefPane() const override { return true; }
    bool cancelByPrefPane() override { return closeAppWindow(); }

    QV222AppWinDelegate& delegate() { return delegate_; }
    QV220ListSheetTable* appTable() const { return table_; }
    QPushButton* deleteButton() const { return deleteButton_; }
    QPushButton* actionButton() const { return actionButton_; }
    void openAppPanel();
    void import();
    void importTo();
    void exportApps();
    void rename();
    void removeApp();

private:
    void changed();
    void validateMenu(std::optional<std::size_t> clickedRow);
    void openPanel(bool intoSelected);

    QV220ListSheetPane& pane_;
    QWidget* mainWindow_;
    QV222AppWinDelegate delegate_;
    QV220ListSheetModel* model_;
    QV220ListSheetTable* table_;
    QPushButton* deleteButton_;
    QPushButton* actionButton_;
    QAction* copyAction_;
    QAction* pasteAction_;
    QAction* pasteToAction_;
    QAction* exportAction_;
    QAction* importAction_;
    QAction* importToAction_;
    QAction* renameAction_;
    QAction* selectAllAction_;
    bool fromView_ = false;  // the view's own selection is being handed in
};
