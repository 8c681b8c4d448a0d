#pragma once
// The Qt side of the main window's lists: item models over the arranged
// device and application lists (names, and the applications' icons at 18
// points through the decoration role), and the bindings that keep a table's
// or a popup's selected row and the list's selection the same both ways.
//
// Both application popups share one model, so they always show the same
// rows with the same icons. Main thread only.

#include <QAbstractListModel>
#include <QMetaObject>

#include <functional>
#include <optional>

#include "prefpane/pane/arranged_list.h"

class QAbstractItemView;
class QComboBox;
class VT802DeviceClass;
class VT803AppClass;

// Rows of an arranged list; the model resets with every new arrangement.
template <class T>
class ArrangedListModel : public QAbstractListModel {
public:
    using Text = std::function<QString(T& object)>;
    using Icon = std::function<QIcon(T& object)>;

    ArrangedListModel(ArrangedList<T>& list, Text text, Icon icon = {}, QObject* parent = nullptr)
        : QAbstractListModel(parent), list_(list), text_(std::move(text)), icon_(std::move(icon)) {
        observation_ = list_.addObserver([this](ArrangedChange change) {
            if (change != ArrangedChange::Arrangement) return;
            beginResetModel();
            endResetModel();
        });
    }
    ~ArrangedListModel() override { list_.removeObserver(observation_); }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(list_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        T& object = *list_.arrangedObjects()[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole) return text_(object);
        if (role == Qt::DecorationRole && icon_) return icon_(object);
        return {};
    }

    ArrangedList<T>& list() { return list_; }

private:
    ArrangedList<T>& list_;
    Text text_;
    Icon icon_;
    typename ArrangedList<T>::ObserverId observation_ = 0;
};

// The device list's rows: display names.
ArrangedListModel<VT802DeviceClass>* makeDeviceListModel(ArrangedList<VT802DeviceClass>& list,
                                                         QObject* parent = nullptr);
// The application list's rows: display names with the icons at 18 points.
ArrangedListModel<VT803AppClass>* makeAppListModel(ArrangedList<VT803AppClass>& list, QObject* parent = nullptr);

// Keeps the view's current row and the list's selection the same: the user's
// choice selects in the list, and the list's selection (or a new
// arrangement) moves the view. The binding ends with the view.
template <class T>
void bindListSelection(QAbstractItemView* view, ArrangedListModel<T>* model);
template <class T>
void bindListSelection(QComboBox* popup, ArrangedListModel<T>* model);

// The row for a list's selection, and the list's selection for a row.
int viewRowOf(std::optional<std::size_t> selection);
std::optional<std::size_t> listRowOf(int row);
