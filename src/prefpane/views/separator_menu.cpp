/*
 * Sorts a title by its leading hyphen and inserts the matching entry, into a menu as an action or
 * into a popup as a list row. Both functions append when the index is out of range, negative ones
 * included.
 */
#include "prefpane/views/separator_menu.h"

#include <QAction>
#include <QComboBox>
#include <QStandardItemModel>

namespace {

enum class TitleKind { Separator, Caption, Item };

TitleKind kindOf(const QString& title) {
    // Tested before the prefix, which a lone hyphen also has; "-Mouse" goes on to become the
    // caption "Mouse".
    if (title == QStringLiteral("-")) return TitleKind::Separator;
    if (title.startsWith(QLatin1Char('-'))) return TitleKind::Caption;
    return TitleKind::Item;
}

}  // namespace

QAction* QV232SeparatorMenuClass::insertItemWithTitle(const QString& title, int index) {
    const QList<QAction*> items = actions();
    // A null position makes Qt append: with three items, index 3 or -1 adds at the end.
    QAction* before = index >= 0 && index < items.size() ? items[index] : nullptr;
    TitleKind kind = kindOf(title);
    if (kind == TitleKind::Separator) return insertSeparator(before);
    auto* item = new QAction(kind == TitleKind::Caption ? title.mid(1) : title, this);
    item->setEnabled(kind != TitleKind::Caption);
    insertAction(before, item);
    return item;
}

int QV232insertItemWithTitle(QComboBox& popup, const QString& title, int index) {
    int at = index >= 0 && index <= popup.count() ? index : popup.count();
    TitleKind kind = kindOf(title);
    if (kind == TitleKind::Separator) {
        popup.insertSeparator(at);
        return at;
    }
    popup.insertItem(at, kind == TitleKind::Caption ? title.mid(1) : title);
    // QComboBox cannot disable an entry itself, so this goes through its standard item model; with
    // another kind of model the caption stays selectable.
    if (kind == TitleKind::Caption)
        if (auto* model = qobject_cast<QStandardItemModel*>(popup.model()))
            if (QStandardItem* item = model->item(at)) item->setEnabled(false);
    return at;
}
