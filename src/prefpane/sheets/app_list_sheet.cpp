#include "prefpane/sheets/app_list_sheet.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "prefpane/host/pane_text.h"
#include "prefpane/sheets/list_sheet_pane.h"
#include "prefpane/sheets/list_sheet_table.h"

QV222AppListSheet::QV222AppListSheet(QV220ListSheetPane& pane, QWidget* mainWindow)
    : QDialog(mainWindow), pane_(pane), mainWindow_(mainWindow), delegate_(pane) {
    setObjectName("AppListSheet");
    model_ = new QV220ListSheetModel(
        [this] {
            std::vector<QV220ListSheetRow> rows;
            for (VT803AppClass* a : delegate_.applications())
                rows.push_back({QString::fromStdString(a->matchingKey()), QString::fromStdString(a->displayName()),
                                !a->isDefault()});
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

    // The menu's commands also run from the keyboard, where Qt validates
    // nothing: each checks its item's state first.
    auto command = [this](QV220MenuCommand c, auto run) {
        return [this, c, run] {
            if (delegate_.validateMenuItem(c, attachedSheet(this) != nullptr).enabled) run();
        };
    };
    QMenu* menu = table_->menu();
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
    renameAction_ = menu->addAction(paneText("Rename"), this, command(QV220MenuCommand::Rename, [this] { rename(); }));
    selectAllAction_ = new QAction(paneText("Select All"), this);
    selectAllAction_->setEnabled(false);
    copyAction_->setShortcut(QKeySequence::Copy);
    pasteAction_->setShortcut(QKeySequence::Paste);
    for (QAction* a : {copyAction_, pasteAction_}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }

    auto* addButton = new QPushButton(paneText("Add..."), this);
    deleteButton_ = new QPushButton(paneText("Remove"), this);
    actionButton_ = new QPushButton(paneText("Action"), this);
    actionButton_->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, [this] { validateMenu(std::nullopt); });
    auto* doneButton = new QPushButton(paneText("Done"), this);
    doneButton->setDefault(true);
    connect(addButton, &QPushButton::clicked, this, [this] { openAppPanel(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { removeApp(); });
    connect(doneButton, &QPushButton::clicked, this, [this] { closeAppWindow(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton);
    buttons->addWidget(deleteButton_);
    buttons->addWidget(actionButton_);
    buttons->addStretch();
    buttons->addWidget(doneButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(buttons);
    resize(480, 360);

    delegate_.setChangeObserver([this] { changed(); });
}

QV222AppListSheet::~QV222AppListSheet() { delegate_.setChangeObserver(nullptr); }

void QV222AppListSheet::changed() {
    if (!fromView_) table_->reload(delegate_.selectedRows());
    deleteButton_->setEnabled(delegate_.canRemove());
}

bool QV222AppListSheet::showAppWindow() {
    if (!pane_.commitMainWindowEditing()) return false;
    delegate_.showAppWindow();
    actionButton_->setVisible(!delegate_.isSnapping());
    pane_.mocUndoRegisterWindow(this);
    return beginSheet(this, mainWindow_, this);
}

bool QV222AppListSheet::closeAppWindow() {
    if (!table_->commitEditing()) return false;
    pane_.removeAllUndoActions();
    closeAttachedSheets(this);
    endSheet(this, QDialog::Accepted);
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
    if (!delegate_.appSettingDataFromAppTable()) return;
    QV220beginFilePanel(this, paneText("Please select the destination to save an application setting file."),
                        delegate_.proposedExportFileName(),
                        [this](const std::filesystem::path& url) { delegate_.exportTo(url); });
}

void QV222AppListSheet::rename() {
    if (delegate_.selectedRows().size() == 1) table_->startRename(*delegate_.selectedRows().begin());
}

void QV222AppListSheet::removeApp() { delegate_.removeApp(); }

void QV222AppListSheet::validateMenu(std::optional<std::size_t> clickedRow) {
    const bool attached = attachedSheet(this) != nullptr;
    // The right-clicked row is settled by the first item, before any is judged.
    QV220applyMenuItemState(copyAction_, delegate_.validateMenuItem(QV220MenuCommand::Copy, attached, clickedRow));
    QV220applyMenuItemState(pasteAction_, delegate_.validateMenuItem(QV220MenuCommand::Paste, attached));
    QV220applyMenuItemState(pasteToAction_, delegate_.validateMenuItem(QV220MenuCommand::PasteTo, attached));
    QV220applyMenuItemState(exportAction_, delegate_.validateMenuItem(QV220MenuCommand::Export, attached));
    QV220applyMenuItemState(importAction_, delegate_.validateMenuItem(QV220MenuCommand::Import, attached));
    QV220applyMenuItemState(importToAction_, delegate_.validateMenuItem(QV220MenuCommand::ImportTo, attached));
    QV220applyMenuItemState(renameAction_, delegate_.validateMenuItem(QV220MenuCommand::Rename, attached));
    QV220applyMenuItemState(selectAllAction_, delegate_.validateMenuItem(QV220MenuCommand::SelectAll, attached));
}
