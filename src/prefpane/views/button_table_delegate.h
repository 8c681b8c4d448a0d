#pragma once
// The cells of the main window's action table that show an action's
// function: its function name, its kind's icon, and a highlight while any of
// the action's buttons is held on the device picture.

#include <QIcon>
#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>
#include <string>

class QTableView;
class VT804ActionClass;

class QV224ButtonTableDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    struct PrefPane {
        // The action of a row of the action list; none outside it.
        std::function<const VT804ActionClass*(int row)> actionAtRow;
        // The buttons held on the device picture (bit n: button index n).
        std::function<uint32_t()> buttonState;
        // The image of an action kind's icon name.
        std::function<QIcon(const std::string& name)> iconNamed;
    };

    explicit QV224ButtonTableDelegate(PrefPane prefPane, QObject* parent = nullptr);

    // Gives the table a clear background and this delegate for its column of
    // function cells.
    void awakeFromNib(QTableView& table, int buttonColumn);

    // Whether a cell of an action with this button set is highlighted.
    static bool isHighlighted(uint64_t actionButtons, uint64_t buttonState);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    PrefPane prefPane_;
};
