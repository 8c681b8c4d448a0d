/*
 * Ties a Qt view or combo box to an ArrangedList so that both show the same selected row. A list
 * observer copies the list's index to the widget, and the user's choice goes back through
 * setSelectionIndex. Each binding starts by copying the list's selection to the widget, so the
 * list wins over whatever the widget showed before. The observation is removed when the widget or
 * the model is destroyed.
 */
#include "prefpane/pane/main_lists.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QPointer>

#include <memory>
#include <utility>

#include "prefpane/host/window_helpers.h"
#include "prefpane/pane/pane_icons.h"
#include "settings/application.h"
#include "settings/device.h"

// Qt's row -1 stands for no selection, so an empty optional becomes -1 and row 0 stays a real
// choice.
int viewRowOf(std::optional<std::size_t> selection) { return selection ? static_cast<int>(*selection) : -1; }

// The inverse of viewRowOf; the sign is tested before the cast, since -1 as size_t would become a
// huge row.
std::optional<std::size_t> listRowOf(int row) {
    return row < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(row));
}

ArrangedListModel<VT802DeviceClass>* makeDeviceListModel(ArrangedList<VT802DeviceClass>& list, QObject* parent) {
    return new ArrangedListModel<VT802DeviceClass>(
        list, [](VT802DeviceClass& d) { return QString::fromStdString(d.displayName()); }, {}, parent);
}

ArrangedListModel<VT803AppClass>* makeAppListModel(ArrangedList<VT803AppClass>& list, QObject* parent) {
    return new ArrangedListModel<VT803AppClass>(
        list, [](VT803AppClass& a) { return QString::fromStdString(a.displayName()); },
        [](VT803AppClass& a) {
            // An application without an icon keeps the null icon, as there is no pixmap to scale.
            QIcon icon = VT803icon(a);
            if (icon.isNull()) return icon;
            QPixmap pixmap = icon.pixmap(kPanePopupIconSize, kPanePopupIconSize);
            return QIcon(VT812setImageSize(&pixmap, kPanePopupIconSize));
        },
        parent);
}

namespace {

// A binding's observation of the list ends with the view or with the model,
// whichever goes first (the list outlives both).
template <class T>
void endWithEither(QObject* view, ArrangedListModel<T>* model, typename ArrangedList<T>::ObserverId observation) {
    // Fetched now because destroyed is emitted from the QObject destructor, when the model's own
    // part is already gone.
    ArrangedList<T>* list = &model->list();
    // Each connection holds its own copy of the lambda, so the flag is shared to let only the
    // first of the two signals remove the observer.
    auto ended = std::make_shared<bool>(false);
    auto end = [list, observation, ended] {
        if (std::exchange(*ended, true)) return;
        list->removeObserver(observation);
    };
    QObject::connect(view, &QObject::destroyed, end);
    QObject::connect(model, &QObject::destroyed, end);
}

}  // namespace

template <class T>
void bindListSelection(QAbstractItemView* view, ArrangedListModel<T>* model) {
    // setModel gives the view a new selection model, so it must come before the connection to
    // selectionModel() below.
    view->setModel(model);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Set while the list drives the view. setCurrentIndex emits currentRowChanged, which would
    // otherwise write the row back into the list in the middle of its own notification.
    auto following = std::make_shared<bool>(false);
    QPointer<QAbstractItemView> alive(view);
    auto follow = [alive, model, following] {
        if (!alive) return;
        QItemSelectionModel* rows = alive->selectionModel();
        *following = true;
        const int row = viewRowOf(model->list().selectionIndex());
        if (row < 0)
            rows->clearSelection();
        else
            rows->setCurrentIndex(model->index(row), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        *following = false;
    };
    const auto observation = model->list().addObserver([follow](ArrangedChange) { follow(); });
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [model, following](const QModelIndex& current) {
                         // The view alone never empties the selection (a
                         // reset of the model moves its current row too).
                         if (*following || !current.isValid()) return;
                         model->list().setSelectionIndex(listRowOf(current.row()));
                     });
    endWithEither(view, model, observation);
    follow();
}

template <class T>
void bindListSelection(QComboBox* popup, ArrangedListModel<T>* model) {
    popup->setModel(model);
    popup->setIconSize(QSize(kPanePopupIconSize, kPanePopupIconSize));
    // The observer belongs to the list, not the popup, so it checks that the popup still exists
    // before touching it.
    QPointer<QComboBox> alive(popup);
    auto follow = [alive, model] {
        if (alive) alive->setCurrentIndex(viewRowOf(model->list().selectionIndex()));
    };
    const auto observation = model->list().addObserver([follow](ArrangedChange) { follow(); });
    // Only the user's choice: a programmatic change of the row is no
    // activation.
    QObject::connect(popup, &QComboBox::activated, popup,
                     [model](int row) { model->list().setSelectionIndex(listRowOf(row)); });
    endWithEither(popup, model, observation);
    follow();
}

// The template bodies are visible only in this source, so binding a list of another type needs its
// own instantiation here or it will not link.
template void bindListSelection(QAbstractItemView*, ArrangedListModel<VT802DeviceClass>*);
template void bindListSelection(QAbstractItemView*, ArrangedListModel<VT803AppClass>*);
template void bindListSelection(QComboBox*, ArrangedListModel<VT802DeviceClass>*);
template void bindListSelection(QComboBox*, ArrangedListModel<VT803AppClass>*);
