#pragma once
// Menus and popups that take separators and captions as titles: "-" inserts
// a separator, a title beginning with "-" a disabled item titled with the
// rest, any other title a plain item.

#include <QMenu>
#include <QString>

class QAction;
class QComboBox;

class QV232SeparatorMenuClass : public QMenu {
    Q_OBJECT

public:
    using QMenu::QMenu;

    // The inserted item (the separator's action for "-"); an index past the
    // end appends.
    QAction* insertItemWithTitle(const QString& title, int index);
};

// The same for a popup button's list; answers the index of the new entry.
int QV232insertItemWithTitle(QComboBox& popup, const QString& title, int index);
