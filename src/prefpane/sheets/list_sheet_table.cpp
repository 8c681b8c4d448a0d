/*
 * Turns Qt's model, drag, drop and menu events for a two-column list into calls on functions the
 * owner supplies. The model holds a snapshot of the rows that only its reload replaces; an edited
 * name leaves through the rename function and shows once the owner reloads. The table passes
 * drops, row drags, menu openings and selection changes to its handlers, and a flag mutes the
 * selection handler while the table itself sets rows or selection. Two free functions run a file
 * dialog as a sheet and copy a validated state onto a menu action.
 */
#include "prefpane/sheets/list_sheet_table.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include "prefpane/host/sheet_host.h"
#include "prefpane/sheets/list_sheet_menu.h"

namespace fs = std::filesystem;

// Remembers the open name editor, so that closing the sheet can commit it
// wherever the keyboard focus is.
class QV220ListSheetTable::NameDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        editor_ = editor;
        return editor;
    }
    QWidget* openEditor() const { return editor_; }

private:
    // Mutable because Qt declares createEditor const. The QPointer turns null when Qt deletes the
    // editor, so openEditor never returns a dangling widget.
    mutable QPointer<QWidget> editor_;
};

// ---- model

QV220ListSheetModel::QV220ListSheetModel(Rows rows, Rename rename, QObject* parent)
    : QAbstractTableModel(parent), source_(std::move(rows)), rename_(std::move(rename)) {}

void QV220ListSheetModel::reload() {
    std::vector<QV220ListSheetRow> fresh = source_();
    // As many rows as before (a rename): changed in place, so that an open
    // editor and the view's state survive.
    if (fresh.size() == rows_.size()) {
        rows_ = std::move(fresh);
        // An empty list is left out because its last row would be -1, which gives no valid index
        // to announce.
        if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 1));
        return;
    }
    // A different number of rows resets the model, and with it the view's selection; that is why
    // the table's reload shows the selection again afterwards.
    beginResetModel();
    rows_ = std::move(fresh);
    endResetModel();
}

int QV220ListSheetModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int QV220ListSheetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant QV220ListSheetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= rows_.size()) return {};
    // The edit role gives the same text as the display role, so an editor opens with the name that
    // is shown.
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const QV220ListSheetRow& row = rows_[static_cast<std::size_t>(index.row())];
    return index.column() == 1 ? row.name : row.detail;
}

bool QV220ListSheetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // The flags test also bounds the row: a cell past the snapshot is never editable, so the row
    // passed to the owner exists in it.
    if (role != Qt::EditRole || index.column() != 1 || !(flags(index) & Qt::ItemIsEditable)) return false;
    const std::size_t row = static_cast<std::size_t>(index.row());
    // The owner reloads the rows when the name changed them.
    rename_(row, value.toString().toStdString());
    // The rename function returns nothing, so true means only that the text was handed over. The
    // snapshot keeps the old name until a reload.
    return true;
}

Qt::ItemFlags QV220ListSheetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled;
    if (index.isValid() && index.column() == 1 && static_cast<std::size_t>(index.row()) < rows_.size() &&
        rows_[static_cast<std::size_t>(index.row())].editable)
        f |= Qt::ItemIsEditable;
    return f;
}

// ---- table

QV220ListSheetTable::QV220ListSheetTable(QV220ListSheetModel* model, Handlers handlers, QWidget* parent)
    : QTableView(parent),
      model_(model),
      handlers_(std::move(handlers)),
      menu_(new QMenu(this)),
      delegate_(new NameDelegate(this)) {
    setModel(model);
    setItemDelegate(delegate_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Connected after setModel, since that call gives the view a new selection model; a connection
    // made earlier would listen to the wrong one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (handlers_.selectionChanged && !showing_) handlers_.selectionChanged();
    });
}

QV220ListSheetTable::Selection QV220ListSheetTable::selectedRows() const {
    Selection rows;
    // Qt lists here only the rows selected across all their columns, and the set puts them in
    // ascending order whatever order they were clicked in.
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.insert(static_cast<std::size_t>(index.row()));
    return rows;
}

void QV220ListSheetTable::reload(const Selection& rows) {
    // The flag is a plain bool, not a count. showSelection sets and clears it too, so the two
    // steps are muted one after the other instead of nested.
    showing_ = true;
    model_->reload();
    showing_ = false;
    showSelection(rows);
}

void QV220ListSheetTable::showSelection(const Selection& rows) {
    showing_ = true;
    QItemSelection selection;
    for (std::size_t r : rows) {
        const QModelIndex first = model()->index(static_cast<int>(r), 0);
        // Rows past the end give an invalid index and are skipped: {2, 9} in a list of five
        // selects row 2 alone.
        if (first.isValid()) selection.select(first, model()->index(static_cast<int>(r), 1));
    }
    // Replaces the old selection, so an empty set clears it.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!rows.empty()) scrollTo(model()->index(static_cast<int>(*rows.begin()), 0));
    showing_ = false;
}

void QV220ListSheetTable::startRename(std::size_t row) {
    const QModelIndex index = model()->index(static_cast<int>(row), 1);
    if (!index.isValid()) return;
    // The flag is not set here, so a selection change that comes with the new current cell reaches
    // the selection handler like one made by the user.
    setCurrentIndex(index);
    edit(index);
}

bool QV220ListSheetTable::commitEditing() {
    if (QWidget* editor = delegate_->openEditor()) {
        // Commit comes before close: committing sends the text through setData to the rename
        // function, while closing alone would drop it.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    // Qt deletes a closed editor later, so the pointer can still be set at this point; the view's
    // state then tells whether editing has ended.
    return delegate_->openEditor() == nullptr || state() != QAbstractItemView::EditingState;
}

QV220ListSheetTable::Urls QV220ListSheetTable::fileURLs(const QMimeData* mime) {
    Urls urls;
    if (!mime) return urls;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) urls.emplace_back(url.toLocalFile().toStdString());
    return urls;
}

void QV220ListSheetTable::dragEnterEvent(QDragEnterEvent* event) {
    // The table's own rows are refused, and so is everything when there is no validator.
    if (event->source() != this && handlers_.validateDrop && handlers_.validateDrop(fileURLs(event->mimeData()))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void QV220ListSheetTable::dragMoveEvent(QDragMoveEvent* event) {
    // The drop goes to the whole table, whatever row is under the pointer.
    if (event->source() != this && handlers_.validateDrop && handlers_.validateDrop(fileURLs(event->mimeData()))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void QV220ListSheetTable::dropEvent(QDropEvent* event) {
    // The validator is not asked again here; the handler gets the local paths as the drop carries
    // them.
    if (event->source() == this || !handlers_.acceptDrop) {
        event->ignore();
        return;
    }
    handlers_.acceptDrop(fileURLs(event->mimeData()));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void QV220ListSheetTable::startDrag(Qt::DropActions) {
    if (!handlers_.writeRows) return;
    // Other programs take a dragged file by its URL: the file is written
    // into a folder of this drag's own before the drag begins.
    auto folder = std::make_shared<QTemporaryDir>();
    if (!folder->isValid()) return;
    std::optional<fs::path> file = handlers_.writeRows(selectedRows(), fs::path(folder->path().toStdString()));
    // No writer, no usable folder or no file written each end the gesture before a drag object
    // exists.
    if (!file) return;
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(file->string()))});
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The folder goes with the drag object, after the destination has read it.
    connect(drag, &QObject::destroyed, [folder] {});
    // The call returns when the drag ends. The empty lambda's copy of the shared pointer then
    // keeps the folder until Qt deletes the drag, and QTemporaryDir removes it with its contents.
    drag->exec(Qt::CopyAction);
}

void QV220ListSheetTable::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    std::optional<std::size_t> clicked;
    if (index.isValid()) clicked = static_cast<std::size_t>(index.row());
    // The handler runs before the popup so that the items already have their state when they
    // appear. A click below the last row passes no row.
    if (handlers_.aboutToShowMenu) handlers_.aboutToShowMenu(clicked);
    menu_->popup(event->globalPos());
}

void QV220beginFilePanel(QWidget* sheet, const QString& message, const std::optional<std::string>& proposedName,
                         std::function<void(const fs::path&)> chosen) {
    auto* panel = new QFileDialog(sheet, message);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    if (proposedName) {
        panel->setAcceptMode(QFileDialog::AcceptSave);
        panel->selectFile(QString::fromStdString(*proposedName));
    } else {
        panel->setAcceptMode(QFileDialog::AcceptOpen);
        panel->setFileMode(QFileDialog::ExistingFile);
    }
    auto done = [panel, chosen = std::move(chosen)](int result) {
        // The selection is copied out first. deleteLater acts only once control is back in the
        // event loop, so the panel and this closure outlast the call to chosen.
        const QStringList files = panel->selectedFiles();
        panel->deleteLater();
        if (result == QDialog::Accepted && !files.isEmpty()) chosen(fs::path(files.front().toStdString()));
    };
    if (!beginSheet(panel, sheet, nullptr, done)) panel->deleteLater();
}

void QV220applyMenuItemState(QAction* action, const QV220MenuItemState& state) {
    action->setEnabled(state.enabled);
    action->setVisible(state.visible);
    // Without a title the action keeps the text it has.
    if (state.title) action->setText(QString::fromStdString(*state.title));
}
