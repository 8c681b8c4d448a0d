/*
 * Fills in a cell's style option from the action of its row and leaves the drawing to the base
 * delegate. The pane is reached through callbacks, and a missing one merely drops its part of the
 * cell. Held buttons are read anew whenever an option is prepared, so a change shows at the next
 * repaint.
 */
#include "prefpane/views/button_table_delegate.h"

#include <QPalette>
#include <QTableView>

#include "settings/action.h"
#include "settings/kinds/dispatch.h"

QV224ButtonTableDelegate::QV224ButtonTableDelegate(PrefPane prefPane, QObject* parent)
    : QStyledItemDelegate(parent), prefPane_(std::move(prefPane)) {}

void QV224ButtonTableDelegate::awakeFromNib(QTableView& table, int buttonColumn) {
    table.setAutoFillBackground(false);
    table.viewport()->setAutoFillBackground(false);
    QPalette clear = table.palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    table.setPalette(clear);
    // The view does not take ownership of the delegate, which must therefore outlive its use by
    // the table.
    table.setItemDelegateForColumn(buttonColumn, this);
}

bool QV224ButtonTableDelegate::isHighlighted(uint64_t actionButtons, uint64_t buttonState) {
    // One shared bit is enough: buttons 0b0110 with 0b0100 held give 0b0100. State bits from 32 up
    // are masked off and cannot match.
    return (actionButtons & (buttonState & 0xFFFFFFFFu)) != 0;
}

void QV224ButtonTableDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const VT804ActionClass* action = prefPane_.actionAtRow ? prefPane_.actionAtRow(index.row()) : nullptr;
    if (!action) return;
    option->text = QString::fromStdString(QV704displayFuncName(*action));
    // Set by hand, because the base class sets the flag only when the model itself supplies
    // display data.
    option->features |= QStyleOptionViewItem::HasDisplay;
    if (auto icon = QV704icon(*action); icon && prefPane_.iconNamed) {
        option->icon = prefPane_.iconNamed(*icon);
        option->features |= QStyleOptionViewItem::HasDecoration;
    }
    uint32_t held = prefPane_.buttonState ? prefPane_.buttonState() : 0;
    if (isHighlighted(action->buttonVal(), held)) {
        option->backgroundBrush = option->palette.brush(QPalette::Highlight);
        option->palette.setBrush(QPalette::Text, option->palette.brush(QPalette::HighlightedText));
    }
}
