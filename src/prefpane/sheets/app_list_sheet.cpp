/*
 * Puts the application list's commands on screen and hands the work to delegate_, which holds the
 * rules and the selection. One menu serves both the table and the Action button, and its items get
 * their state from the delegate just before the menu shows. Opening gives the delegate its
 * starting selection before the sheet begins; closing ends the sheet first and lets the delegate
 * report back to the pane after that. File and application panels pass what the user chose to the
 * delegate through callbacks.
 */
#include "prefpane/sheets/app_list_sheet.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>

#include "prefpane/host/pane_text.h"
#include "prefpane/sheets/list_sheet_pane.h"

QV222AppListSheet::QV222AppListSheet(QV220ListSheetPane& pane, QWidget* mainWindow)
    : QV220ListSheetOf(pane, mainWindow) {
    setObjectName("AppListSheet");
    // The menu's commands also run from the keyboard, where Qt validates
    // nothing: each checks its item's state first.
    auto command = [this](QV220MenuCommand c, auto run) {
        // The closure outlives this call, so it holds c and run by value. It passes no clicked
        // row: a command run this way acts on the selection as it stands.
        return [this, c, run] {
            if (delegate_.validateMenuItem(c, hasAttachedSheet()).enabled) run();
        };
    };
    // The table's own menu is extended here and later set on the Action button, so a change to an
    // item shows in both places.
    QMenu* menu = table()->menu();
    copyAction_ = menu->addAction(paneText("Copy"), this,
                                  command(QV220MenuCommand::Copy, [this] { delegate_.copy(); }));
    pasteAction_ = menu->addAction(paneText("Paste"), this,
                                   command(QV220MenuCommand::Paste, [this] { delegate_.paste(); }));
    pasteToAction_ = menu->addAction(paneText("Paste to..."), this,
                                     command(QV220MenuCommand::PasteTo, [this] { delegate_.pasteTo(); }));
    menu->addSeparator();
    exportAction_ = menu->addAction(paneText("Export..."), this,
                                    command(QV220MenuCommand::Export, [this] { exportApps(); }));
    importAction_ = menu->addAction(paneText("Import..."), this,
                                    command(QV220MenuCommand::Import, [this] { import(); }));
    importToAction_ = menu->addAction(paneText("Import to..."), this,
                                      command(QV220MenuCommand::ImportTo, [this] { importTo(); }));
    menu->addSeparator();
    renameAction_ = menu->addAction(paneText("Rename"), this,
                                    command(QV220MenuCommand::Rename, [this] { renameSelected(); }));
    selectAllAction_ = new QAction(paneText("Select All"), this);
    selectAllAction_->setEnabled(false);
    copyAction_->setShortcut(QKeySequence::Copy);
    pasteAction_->setShortcut(QKeySequence::Paste);
    // With this context a shortcut fires while the focus is in a widget the action was added to,
    // or in one of its children. Adding both actions to the sheet makes them work from the table
    // and the buttons too.
    for (QAction* a : {copyAction_, pasteAction_}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }

    auto* add = new QPushButton(paneText("Add..."), this);
    actionButton_ = new QPushButton(paneText("Action"), this);
    actionButton_->setMenu(menu);
    // No row was clicked here, so the items are judged by the present selection and leave it
    // alone.
    connect(menu, &QMenu::aboutToShow, this, [this] { validateMenu(std::nullopt); });
    connect(add, &QPushButton::clicked, this, [this] { openAppPanel(); });
    connect(deleteButton(), &QPushButton::clicked, this, [this] { delegate_.removeApp(); });
    addButton(add);
    addButton(actionButton_);
}

// The order is that of applications(), which the delegate's row numbers index; sorting here would
// make rename() hit another record. The last value is false for the default application, whose
// name rename() refuses to change.
std::vector<QV220ListSheetRow> QV222AppListSheet::rows() const {
    std::vector<QV220ListSheetRow> rows;
    for (VT803AppClass* a : delegate_.applications())
        rows.push_back(
            {QString::fromStdString(a->matchingKey()), QString::fromStdString(a->displayName()), !a->isDefault()});
    return rows;
}

// The delegate takes over the pane's selection before begin(), so the sheet starts with it. The
// snapping filter is asked at each opening, as the button's visibility depends on it.
bool QV222AppListSheet::showAppWindow() {
    delegate_.showAppWindow();
    actionButton_->setVisible(!delegate_.isSnapping());
    return begin();
}

bool QV222AppListSheet::closeAppWindow() {
    // When end() refuses, the delegate must not hear of a close: the pane's selection and action
    // list stay untouched.
    if (!end()) return false;
    delegate_.didCloseAppWindow();
    return true;
}

void QV222AppListSheet::openAppPanel() {
    pane_.openAppPanel(this, [this](const VT803AppObject& object) { delegate_.appPanelCompletion(object); });
}

void QV222AppListSheet::import() { openPanel(false); }

void QV222AppListSheet::importTo() { openPanel(true); }

void QV222AppListSheet::openPanel(bool intoSelected) {
    QV220beginFilePanel(
        this, paneText("Please select an application setting file."), std::nullopt,
        [this, intoSelected](const std::filesystem::path& url) { delegate_.chosenImportFile(url, intoSelected); });
}

void QV222AppListSheet::exportApps() {
    // The data is built here just to learn whether there is anything to export; without a selected
    // record no panel opens. exportTo() builds it anew once a destination is chosen.
    if (!delegate_.appSettingDataFromAppTable()) return;
    QV220beginFilePanel(this, paneText("Please select the destination to save an application setting file."),
                        delegate_.proposedExportFileName(),
                        [this](const std::filesystem::path& url) { delegate_.exportTo(url); });
}

void QV222AppListSheet::validateMenu(std::optional<std::size_t> clickedRow) {
    const bool attached = hasAttachedSheet();
    // The right-clicked row is settled by the first item, before any is judged.
    QV220applyMenuItemState(copyAction_, delegate_.validateMenuItem(QV220MenuCommand::Copy, attached, clickedRow));
    // The remaining checks pass no row. With rows 0 and 2 selected and a right-click on row 3, the
    // Copy check has already made row 3 the selection, and these judge that.
    QV220applyMenuItemState(pasteAction_, delegate_.validateMenuItem(QV220MenuCommand::Paste, attached));
    QV220applyMenuItemState(pasteToAction_, delegate_.validateMenuItem(QV220MenuCommand::PasteTo, attached));
    QV220applyMenuItemState(exportAction_, delegate_.validateMenuItem(QV220MenuCommand::Export, attached));
    QV220applyMenuItemState(importAction_, delegate_.validateMenuItem(QV220MenuCommand::Import, attached));
    QV220applyMenuItemState(importToAction_, delegate_.validateMenuItem(QV220MenuCommand::ImportTo, attached));
    QV220applyMenuItemState(renameAction_, delegate_.validateMenuItem(QV220MenuCommand::Rename, attached));
    QV220applyMenuItemState(selectAllAction_, delegate_.validateMenuItem(QV220MenuCommand::SelectAll, attached));
}
