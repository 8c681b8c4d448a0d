#pragma once
// The application list sheet: a window-modal sheet on the pane's main window
// over the application list sheet's controller, with Copy and Paste of
// application settings. It closes when the pane cancels its sheets.

#include "prefpane/sheets/app_win_delegate.h"
#include "prefpane/sheets/list_sheet.h"

class QAction;

class QV222AppListSheet final : public QV220ListSheetOf<QV222AppWinDelegate> {
public:
    QV222AppListSheet(QV220ListSheetPane& pane, QWidget* mainWindow);

    // Opens the sheet; false when the main window keeps an edit that cannot
    // be committed, or the sheet cannot begin.
    bool showAppWindow();
    // Closes it; false (and it stays) when the name being edited cannot be
    // committed.
    bool closeAppWindow();
    bool cancelByPrefPane() override { return closeAppWindow(); }

    // Holds the menu of the sheet's commands; hidden for snapping targets.
    QPushButton* actionButton() const { return actionButton_; }
    QAction* copyAction() const { return copyAction_; }
    QAction* pasteAction() const { return pasteAction_; }
    void openAppPanel();
    void import();
    void importTo();
    void exportApps();

protected:
    std::vector<QV220ListSheetRow> rows() const override;
    void validateMenu(std::optional<std::size_t> clickedRow) override;
    bool closeSheet() override { return closeAppWindow(); }

private:
    void openPanel(bool intoSelected);

    QPushButton* actionButton_;
    QAction* copyAction_;
    QAction* pasteAction_;
    QAction* pasteToAction_;
    QAction* exportAction_;
    QAction* importAction_;
    QAction* importToAction_;
    QAction* renameAction_;
    QAction* selectAllAction_;
};
