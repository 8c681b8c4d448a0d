/*
 * Builds the list sheet's window and links its table to the controller behind the subclass. Table
 * events pass through the handlers to virtual methods, and the controller's changes return through
 * changed(), which refreshes the table and the Remove button. Opening and closing both commit
 * pending edits first and stop if that is refused.
 */
#include "prefpane/sheets/list_sheet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "prefpane/host/pane_text.h"
#include "prefpane/host/undo_bridge.h"
#include "prefpane/sheets/list_sheet_pane.h"

QV220ListSheet::QV220ListSheet(QV220ListSheetPane& pane, QWidget* mainWindow)
    : QDialog(mainWindow), pane_(pane), mainWindow_(mainWindow) {
    auto* model = new QV220ListSheetModel(
        [this] { return rows(); }, [this](std::size_t row, const std::string& name) { renameRow(row, name); }, this);
    QV220ListSheetTable::Handlers handlers;
    handlers.validateDrop = [this](const QV220ListSheetTable::Urls& urls) {
        // This sheet may itself be the active modal widget, so only another one counts.
        const QWidget* modal = QApplication::activeModalWidget();
        return validateDrop(urls, hasAttachedSheet(), modal && modal != this);
    };
    handlers.acceptDrop = [this](const QV220ListSheetTable::Urls& urls) { acceptDrop(urls); };
    handlers.writeRows = [this](const QV220ListSheetTable::Selection& rows, const std::filesystem::path& folder) {
        return writeRows(rows, folder);
    };
    handlers.aboutToShowMenu = [this](std::optional<std::size_t> row) { validateMenu(row); };
    handlers.selectionChanged = [this] {
        // The new selection can come back as changed() during this call; the flag stops it from
        // reloading the table that is reporting it.
        fromView_ = true;
        setSelectedRows(table_->selectedRows());
        fromView_ = false;
    };
    table_ = new QV220ListSheetTable(model, std::move(handlers), this);

    deleteButton_ = new QPushButton(paneText("Remove"), this);
    // canRemove() is pure virtual and cannot be asked during this constructor; begin() sets the
    // real state.
    deleteButton_->setEnabled(false);
    auto* doneButton = new QPushButton(paneText("Done"), this);
    doneButton->setDefault(true);
    connect(doneButton, &QPushButton::clicked, this, [this] { closeSheet(); });

    buttons_ = new QHBoxLayout;
    buttons_->addWidget(deleteButton_);
    buttons_->addStretch();
    buttons_->addWidget(doneButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(buttons_);
    resize(480, 340);
}

QV220ListSheet::~QV220ListSheet() = default;

// The row ends with the stretch and Done, so count - 2 is the stretch's place: index 1 for the
// first added button, 2 for the next.
void QV220ListSheet::addButton(QPushButton* button) { buttons_->insertWidget(buttons_->count() - 2, button); }

void QV220ListSheet::changed() {
    if (!fromView_) table_->reload(selectedRows());
    deleteButton_->setEnabled(canRemove());
}

bool QV220ListSheet::begin() {
    if (!pane_.commitMainWindowEditing()) return false;
    table_->reload(selectedRows());
    deleteButton_->setEnabled(canRemove());
    UndoBridge::mocUndoRegisterWindow(this);
    return beginSheet(this, mainWindow_, this);
}

bool QV220ListSheet::end() {
    // Must come first: on refusal the undo stacks and attached sheets are still untouched.
    if (!table_->commitEditing()) return false;
    pane_.removeAllUndoActions();
    closeAttachedSheets(this);
    endSheet(this, QDialog::Accepted);
    return true;
}

void QV220ListSheet::renameSelected() {
    // Does nothing unless exactly one row is selected.
    if (selectedRows().size() == 1) table_->startRename(*selectedRows().begin());
}
