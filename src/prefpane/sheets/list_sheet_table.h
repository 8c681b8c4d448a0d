#pragma once
// The table of the device and application list sheets: a second column of
// names edited in place, rows dragged out as setting files, setting files
// and applications dropped on the whole table, and a context menu validated
// before it shows. What each gesture does is the sheet controller's; this
// view only turns Qt's events into its calls.

#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAction;
class QMimeData;
struct QV220MenuItemState;

struct QV220ListSheetRow {
    QString detail;  // column 0
    QString name;    // column 1
    bool editable = true;
};

// Two columns over rows that the owner hands in at every reload (none
// before the first).
class QV220ListSheetModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    using Rows = std::function<std::vector<QV220ListSheetRow>()>;
    using Rename = std::function<void(std::size_t row, const std::string& name)>;

    QV220ListSheetModel(Rows rows, Rename rename, QObject* parent = nullptr);

    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    Rows source_;
    Rename rename_;
    std::vector<QV220ListSheetRow> rows_;
};

class QV220ListSheetTable final : public QTableView {
    Q_OBJECT

public:
    using Selection = std::set<std::size_t>;
    using Urls = std::vector<std::filesystem::path>;

    struct Handlers {
        std::function<bool(const Urls&)> validateDrop;
        std::function<void(const Urls&)> acceptDrop;
        // Writes the rows into the folder as a file; the file, or none when
        // the rows cannot be dragged.
        std::function<std::optional<std::filesystem::path>(const Selection&, const std::filesystem::path& folder)>
            writeRows;
        // Validates the menu's items; the row under the pointer, if any.
        std::function<void(std::optional<std::size_t> clickedRow)> aboutToShowMenu;
        std::function<void()> selectionChanged;
    };

    QV220ListSheetTable(QV220ListSheetModel* model, Handlers handlers, QWidget* parent = nullptr);

    Selection selectedRows() const;
    // Reads the rows again and shows the selection, without telling the
    // handlers.
    void reload(const Selection& rows);
    void showSelection(const Selection& rows);
    void startRename(std::size_t row);
    // Commits a name being edited; true when none is left open.
    bool commitEditing();
    QMenu* menu() const { return menu_; }

    // The local files among the data's URLs, in order.
    static Urls fileURLs(const QMimeData* mime);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class NameDelegate;

    QV220ListSheetModel* model_;
    Handlers handlers_;
    QMenu* menu_;
    NameDelegate* delegate_;
    bool showing_ = false;
};

// An open panel (no proposed name) or a save panel as a sheet on the sheet,
// with the message as its title; the chosen file reaches the completion once
// the panel has closed, nothing when the user cancelled.
void QV220beginFilePanel(QWidget* sheet, const QString& message, const std::optional<std::string>& proposedName,
                         std::function<void(const std::filesystem::path&)> chosen);

// Enables, shows and titles the menu item as validation answered.
void QV220applyMenuItemState(QAction* action, const QV220MenuItemState& state);
