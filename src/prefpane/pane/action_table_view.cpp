/*
 * Builds the widgets of the button, wheel and chording pages and keeps them in step with an
 * ActionTable. User input travels from widget signals to calls on the table; changes come back
 * through callbacks the constructor installs, and the show functions then read the table's state
 * anew. The two table views use models over one shared action list, whose selection is tied to
 * each view's current row. The object belongs to the tab widget but also ends with the table, so
 * its destructor unhooks both sides.
 */
#include "prefpane/pane/action_table_view.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "platform/foundation/defaults.h"
#include "prefpane/host/pane_text.h"
#include "prefpane/host/window_helpers.h"
#include "prefpane/pane/pane_icons.h"
#include "prefpane/sheets/host_defaults.h"
#include "prefpane/views/button_table_delegate.h"
#include "prefpane/views/click_editable_text.h"
#include "prefpane/views/mouse_image.h"
#include "settings/kinds/dispatch.h"

namespace {

// The cells' titles, in cell order.
constexpr std::array<const char*, 4> kModkeyCellTitles = {"Command", "Shift", "Option", "Control"};

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// ---- the model

ActionTableModel::ActionTableModel(ActionList& list, Names names, QObject* parent)
    : QAbstractTableModel(parent), list_(&list), names_(names) {
    observation_ = list_->arranged().addObserver([this](ArrangedChange change) {
        // Selection changes are passed over: a reset makes the view drop its own selection, which
        // would undo the change being reported.
        if (change != ArrangedChange::Arrangement) return;
        beginResetModel();
        endResetModel();
    });
}

ActionTableModel::~ActionTableModel() { detach(); }

// Cuts the model off from a list that may end before it does. Inside the reset the list pointer
// becomes null, after which the model reports no rows and no data. A second call, such as the one
// from the destructor, returns at once.
void ActionTableModel::detach() {
    if (!list_) return;
    beginResetModel();
    list_->arranged().removeObserver(observation_);
    list_ = nullptr;
    endResetModel();
}

int ActionTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat, so a valid parent has no children.
    return parent.isValid() || !list_ ? 0 : static_cast<int>(list_->arrangedObjects().size());
}

int ActionTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// Looks the action up by row for each request and caches nothing. An invalid index, a detached
// model or a row past the end gives an empty value, which Qt takes as having no answer for that
// role.
QVariant ActionTableModel::data(const QModelIndex& index, int role) const {
    const VT804ActionClass* action = index.isValid() && list_
                                         ? list_->actionAtRow(static_cast<std::size_t>(index.row()))
                                         : nullptr;
    if (!action) return {};
    if (index.column() == NameColumn) {
        QV704AlignedText name = names_ == Names::Buttons ? QV704alignedDisplayNameForButton(*action)
                                                         : QV704alignedDisplayNameForChording(*action);
        // The edit role answers the same text as the display role, so an editor opens with the
        // name the cell shows.
        if (role == Qt::DisplayRole || role == Qt::EditRole) return qt(name.text);
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(name.alignRight ? Qt::AlignRight : Qt::AlignLeft) |
                                       Qt::AlignVCenter);
        return {};
    }
    if (role == Qt::DisplayRole) return qt(QV704displayFuncName(*action));
    if (role == Qt::DecorationRole) return QV704iconImage(*action);
    return {};
}

Qt::ItemFlags ActionTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // A button's name is renamed in place; a chord's name is its buttons'.
    if (index.isValid() && index.column() == NameColumn && names_ == Names::Buttons) flags |= Qt::ItemIsEditable;
    return flags;
}

// The flags are asked first, so chord names and the function column are refused here too, not just
// by the view's edit triggers.
bool ActionTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    VT804ActionClass* action = list_ ? list_->actionAtRow(static_cast<std::size_t>(index.row())) : nullptr;
    if (!action) return false;
    setQV704alignedDisplayNameForButton(*action, value.toString().toStdString());
    // Announces the one changed cell, so the view repaints it without a reset that would drop the
    // selection.
    emit dataChanged(index, index);
    return true;
}

QVariant ActionTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == NameColumn) return paneText(names_ == Names::Buttons ? "Button" : "Chording");
    if (section == FunctionColumn) return paneText("Function");
    return {};
}

// ---- the view

ActionTableView::ActionTableView(ActionTable& table, QTabWidget& tabs, QWidget& buttonsPage, QWidget& wheelPage,
                                 QWidget& chordingPage)
    : QObject(&tabs), table_(table) {
    // The callbacks are installed before any page is built, so the functions they call have to
    // cope with widgets that do not exist yet; hence their null checks.
    ModkeySelectors& modkeys = table_.modkeySelectors();
    modkeys.matrixChanged = [this](ModkeyMatrix m) { showSelector(m); };
    modkeys.state = [this] { return selectorState(); };
    table_.buttonSelectorChanged = [this] { showButtonSelector(); };
    table_.buttonStateChanged = [this] {
        if (buttonTable_) buttonTable_->viewport()->update();
    };
    table_.wheelControlsChanged = [this] { showWheelControls(); };
    // The table calls this at the start of its destructor, while its members still exist, so this
    // object's destructor can still reach them through table_.
    table_.willBeDestroyed = [this] { delete this; };
    table_.pane().buttonTableActive = [this] {
        return buttonTable_ && buttonTable_->isEnabled() && buttonTable_->window()->isActiveWindow();
    };

    buildButtonsPage(buttonsPage);
    buildWheelPage(wheelPage);
    auto* chording = new QVBoxLayout(&chordingPage);
    chording->addWidget(makeSelector(ModkeyMatrix::OnChording, chordingPage));
    chordingTable_ = makeTable(ActionTableModel::Names::Chords, chordingPage);
    chording->addWidget(chordingTable_, 1);

    connect(&tabs, &QTabWidget::currentChanged, this, [this](int tab) {
        // Qt reports -1 when no tab is current; cast to an unsigned index it would look like a
        // very high tab.
        if (tab >= 0) table_.tabView(static_cast<std::size_t>(tab));
    });
    std::optional<platform::Value> locked = platform::defaults::get(kModkeySelectorLockedKey, kPaneHostDefaultsDomain);
    // A missing stored value, or one that is not a boolean, means unlocked.
    setLock(locked && locked->boolean().value_or(false));
    // The first fill is done by hand, since the table announces only later changes.
    for (std::size_t m = 0; m < kModkeyMatrixCount; ++m) showSelector(static_cast<ModkeyMatrix>(m));
    showButtonSelector();
    showWheelControls();
}

ActionTableView::~ActionTableView() {
    // The widgets may stay behind (the table going first takes this object
    // with it): nothing of them may reach the table afterwards.
    for (auto observation : listObservations_) table_.actionList().arranged().removeObserver(observation);
    // A model is a child of its table view and may already be gone; the guarded pointer is then
    // null.
    for (const QPointer<ActionTableModel>& model : models_)
        if (model) model->detach();
    // The delegate is a child of this object and is deleted right after this body, while a
    // surviving view would still point to it.
    for (const QPointer<QTableView>& view : tables_)
        if (view) view->setItemDelegateForColumn(ActionTableModel::FunctionColumn, nullptr);
    // Cleared so that a table that outlives this object does not delete it a second time.
    table_.willBeDestroyed = nullptr;
    ModkeySelectors& modkeys = table_.modkeySelectors();
    modkeys.matrixChanged = nullptr;
    modkeys.state = nullptr;
    table_.buttonSelectorChanged = nullptr;
    table_.buttonStateChanged = nullptr;
    table_.wheelControlsChanged = nullptr;
    table_.pane().buttonTableActive = nullptr;
}

// Builds one row of modifier cells with its lock box and records it in selectors_ under the
// matrix, where showSelector and setLock find it again. Each cell's id in the group is its
// position, the same index that kModkeySelectorCellBits uses.
QWidget* ActionTableView::makeSelector(ModkeyMatrix matrix, QWidget& page) {
    Selector& s = selectors_[index(matrix)];
    s.box = new QWidget(&page);
    auto* row = new QHBoxLayout(s.box);
    row->setContentsMargins(0, 0, 0, 0);
    s.cells = new QButtonGroup(s.box);
    // Several modifier keys can be held together, so the cells must not switch each other off.
    s.cells->setExclusive(false);
    for (std::size_t cell = 0; cell < kModkeyCellTitles.size(); ++cell) {
        auto* button = new QToolButton(s.box);
        button->setText(paneText(kModkeyCellTitles[cell]));
        button->setCheckable(true);
        s.cells->addButton(button, static_cast<int>(cell));
        row->addWidget(button);
    }
    s.lock = new QCheckBox(paneText("Lock"), s.box);
    row->addWidget(s.lock);
    row->addStretch(1);
    connect(s.cells, &QButtonGroup::idClicked, this, [this, matrix] {
        const Selector& clicked = selectors_[index(matrix)];
        // The value is rebuilt from all the cells instead of toggling the clicked one: with cells
        // 0 and 2 checked it is the union of those two entries' bits, and with none checked it is
        // 0.
        uint64_t value = 0;
        for (std::size_t cell = 0; cell < kModkeySelectorCellBits.size(); ++cell)
            if (clicked.cells->button(static_cast<int>(cell))->isChecked()) value |= kModkeySelectorCellBits[cell];
        table_.modkeySelectors().clickModkeySelector(matrix, value);
    });
    connect(s.lock, &QCheckBox::clicked, this, [this](bool on) {
        // One lock serves all the selectors, so setLock brings the other boxes along before the
        // choice is stored for the next start.
        setLock(on);
        platform::defaults::set(kModkeySelectorLockedKey, platform::Value(on), kPaneHostDefaultsDomain);
    });
    return s.box;
}

// Makes a view with its own model over the shared list and ties the two selections together. Both
// directions are needed: a click must reach the list, and a selection set by the table must show
// in the view.
QTableView* ActionTableView::makeTable(ActionTableModel::Names names, QWidget& page) {
    auto* view = new QTableView(&page);
    auto* model = new ActionTableModel(table_.actionList(), names, view);
    view->setModel(model);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A double click opens the action's editor; a name is renamed from a
    // click on the selected row.
    view->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->verticalHeader()->setDefaultSectionSize(kQV704rowHeight);
    // The first call creates the delegate and the second reuses it, so both tables share one that
    // reads the same list and the same pressed buttons.
    if (!buttonDelegate_) {
        QV224ButtonTableDelegate::PrefPane pane;
        pane.actionAtRow = [this](int row) {
            // A negative row is caught before the cast, which would turn it into a huge index.
            return row < 0 ? nullptr : table_.actionList().actionAtRow(static_cast<std::size_t>(row));
        };
        pane.buttonState = [this] { return table_.buttonState(); };
        buttonDelegate_ = new QV224ButtonTableDelegate(std::move(pane), this);
    }
    buttonDelegate_->awakeFromNib(*view, ActionTableModel::FunctionColumn);

    // The view's current row and the list's selection follow each other.
    ActionList& list = table_.actionList();
    // Raised while the list drives the view, so that the resulting row change is not written back
    // to the list. It is shared because both callbacks outlive this function.
    auto following = std::make_shared<bool>(false);
    QPointer<QTableView> alive(view);
    auto follow = [alive, model, &list, following] {
        // The model is the view's child, so this check covers the model pointer as well.
        if (!alive) return;
        *following = true;
        // The list's answer is read at call time, so this also restores the highlighted row after
        // a model reset has cleared it.
        std::size_t row = list.selectionIndex();
        if (row == kVT804notFound)
            alive->selectionModel()->clearSelection();
        else
            alive->selectionModel()->setCurrentIndex(model->index(static_cast<int>(row), 0),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        *following = false;
    };
    listObservations_.push_back(list.arranged().addObserver([follow](ArrangedChange) { follow(); }));
    models_.emplace_back(model);
    tables_.emplace_back(view);
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [&list, following](const QModelIndex& current) {
                // An invalid current index, as after a reset, is ignored; otherwise it would
                // overwrite the list's selection with a row that does not exist.
                if (!*following && current.isValid()) list.setSelectionIndex(static_cast<std::size_t>(current.row()));
            });
    connect(view, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { emit editAction(static_cast<std::size_t>(index.row())); });
    return view;
}

void ActionTableView::buildButtonsPage(QWidget& page) {
    auto* column = new QVBoxLayout(&page);
    column->addWidget(makeSelector(ModkeyMatrix::OnButton, page));
    buttonSelector_ = new QWidget(&page);
    buttonSelectorCells_ = new QHBoxLayout(buttonSelector_);
    buttonSelectorCells_->setContentsMargins(0, 0, 0, 0);
    // The stretch stays last: showButtonSelector inserts its cells before it, which keeps them to
    // the left.
    buttonSelectorCells_->addStretch(1);
    buttonGroups_ = new QButtonGroup(buttonSelector_);
    // One group is shown at a time, so choosing a cell releases the one before.
    buttonGroups_->setExclusive(true);
    connect(buttonGroups_, &QButtonGroup::idClicked, this, [this](int group) { table_.changeButtonSelector(group); });
    column->addWidget(buttonSelector_);
    auto* row = new QHBoxLayout;
    mouseImage_ = new QV240MouseImageClass(&page);
    mouseImage_->setMinimumSize(160, 160);
    mouseImage_->setAlignment(Qt::AlignCenter);
    connect(mouseImage_, &QV240MouseImageClass::action, this, [this](QV240MouseImageClass* picture) {
        table_.changeButtonState(std::pair<uint64_t, bool>{picture->buttonIX(), picture->buttonPressed()});
    });
    row->addWidget(mouseImage_);
    // Also kept in buttonTable_, since the active check, the repaint on a press and the editing
    // check apply to this table alone.
    buttonTable_ = makeTable(ActionTableModel::Names::Buttons, page);
    row->addWidget(buttonTable_, 1);
    column->addLayout(row, 1);
}

void ActionTableView::buildWheelPage(QWidget& page) {
    auto* column = new QVBoxLayout(&page);
    column->addWidget(makeSelector(ModkeyMatrix::OnWheel, page));
    auto* grid = new QVBoxLayout;
    // Each axis: its switch, then its one-way pairs and its two-way pair.
    for (WheelControl control : {WheelControl::Up, WheelControl::Down, WheelControl::Vertical, WheelControl::Left,
                                 WheelControl::Right, WheelControl::Horizontal}) {
        // The control's enum value is its slot in pairs_, the same index that showWheelControls
        // uses to go through them.
        std::size_t i = static_cast<std::size_t>(control);
        // Up and Left come first for their axis, so the axis's switch is created just above its
        // pairs.
        if (control == WheelControl::Up || control == WheelControl::Left) {
            auto axis = control == WheelControl::Up ? WheelAxis::Vertical : WheelAxis::Horizontal;
            auto* way = new QCheckBox(
                paneText(axis == WheelAxis::Vertical ? "Use Roll Up and Roll Down" : "Use Left and Right"), &page);
            connect(way, &QCheckBox::clicked, this, [this, axis](bool on) { table_.scrollWaySelector(axis, on); });
            scrollWay_[static_cast<std::size_t>(axis)] = way;
            grid->addWidget(way);
        }
        Pair& p = pairs_[i];
        auto* line = new QHBoxLayout;
        p.text = new QV236ClickEditableTextClass(&page);
        p.text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        connect(p.text, &QV236ClickEditableTextClass::textEdited, this, [this, control](const QString& text) {
            std::string shown = table_.changeScrollText(control, text.toStdString());
            // The returned text can differ from what was typed, as when the name was cleared. It
            // is set here because showWheelControls leaves a field alone while it is in write
            // mode.
            if (QV236ClickEditableTextClass* field = scrollText(control)) field->setText(qt(shown));
        });
        p.button = new QPushButton(&page);
        connect(p.button, &QPushButton::clicked, this, [this, control] {
            // The row is looked up at the click, not when the button is built, because a rebuild
            // can give the pair another row or none.
            std::size_t row = table_.wheelControls().pair(control).tag;
            if (row == kVT804notFound) return;
            // Selected before the signal goes out, so a listener finds the list already on this
            // row.
            table_.actionList().setSelectionIndex(row);
            emit editAction(row);
        });
        line->addWidget(p.text, 1, Qt::AlignVCenter);
        line->addWidget(p.button, 2, Qt::AlignVCenter);
        grid->addLayout(line);
    }
    column->addLayout(grid);
    column->addStretch(1);
}

QV236ClickEditableTextClass* ActionTableView::scrollText(WheelControl control) const {
    return pairs_[static_cast<std::size_t>(control)].text;
}

QPushButton* ActionTableView::scrollButton(WheelControl control) const {
    return pairs_[static_cast<std::size_t>(control)].button;
}

QCheckBox* ActionTableView::scrollWayButton(WheelAxis axis) const { return scrollWay_[static_cast<std::size_t>(axis)]; }

// Gathers what the modifier selectors ask for through their state callback. It is computed on each
// call, as focus, sheets and tabs change without notice to this object.
ModkeySelectorState ActionTableView::selectorState() const {
    ModkeySelectorState s;
    const Selector& onButton = selectors_[index(ModkeyMatrix::OnButton)];
    s.selectorEnabled = onButton.box && onButton.box->isEnabled();
    s.sheetAttached = sheetAttached && sheetAttached();
    s.selectedTab = table_.mainTabSelectedIndex();
    // The control being edited in the main window: a cell editor of the
    // button table is inside it.
    QWidget* editing = buttonTable_ ? VT812keyControl(buttonTable_->window()) : nullptr;
    // A cell editor is a descendant of the table, not the table itself, so both cases are tested.
    s.editingButtonTable = editing && (editing == buttonTable_ || buttonTable_->isAncestorOf(editing));
    // qobject_cast answers null for a null widget, so having no focused control gives false.
    s.editingClickEditable = qobject_cast<QV236ClickEditableTextClass*>(editing) != nullptr;
    return s;
}

void ActionTableView::showSelector(ModkeyMatrix matrix) {
    const Selector& s = selectors_[index(matrix)];
    // A matrix whose page is not built yet has no cells to update.
    if (!s.cells) return;
    for (std::size_t cell = 0; cell < kModkeySelectorCellBits.size(); ++cell) {
        QAbstractButton* button = s.cells->button(static_cast<int>(cell));
        // The cells only mirror the table's state here, so their signals are held back.
        QSignalBlocker quiet(button);
        button->setChecked(table_.modkeySelectors().isCellSelected(matrix, cell));
    }
}

// Creates cells only when their number changes and otherwise just moves the check mark. With 0
// columns the old cells are deleted and the whole strip is hidden.
void ActionTableView::showButtonSelector() {
    if (!buttonGroups_) return;
    int columns = table_.buttonSelectorColumns();
    const QList<QAbstractButton*> cells = buttonGroups_->buttons();
    if (cells.size() != columns) {
        // The loop runs over a copy of the group's list, so taking buttons out of the group does
        // not disturb it.
        for (QAbstractButton* cell : cells) {
            buttonGroups_->removeButton(cell);
            delete cell;
        }
        for (int g = 0; g < columns; ++g) {
            auto* cell = new QToolButton(buttonSelector_);
            // Labels count from 1 while groups count from 0: g = 1 gives 9-16. The last label
            // names a full group of 8 even if the device has fewer buttons.
            cell->setText(QString("%1-%2").arg(8 * g + 1).arg(8 * g + 8));
            cell->setCheckable(true);
            buttonGroups_->addButton(cell, g);
            buttonSelectorCells_->insertWidget(g, cell);
        }
    }
    buttonSelector_->setVisible(columns > 0);
    buttonSelector_->setEnabled(columns > 0);
    // Without a selector the selected column is -1, which matches no cell id, and nothing is
    // checked.
    if (QAbstractButton* selected = buttonGroups_->button(table_.buttonSelectorSelectedColumn())) {
        QSignalBlocker quiet(buttonGroups_);
        selected->setChecked(true);
    }
}

// Copies the wheel state into the widgets pair by pair. Hidden pairs are updated as well, so their
// text and icon are current when the axis switch brings them back.
void ActionTableView::showWheelControls() {
    const WheelControls& wheel = table_.wheelControls();
    for (std::size_t i = 0; i < kWheelControlCount; ++i) {
        const WheelPair& state = wheel.pair(static_cast<WheelControl>(i));
        Pair& p = pairs_[i];
        if (!p.text) continue;
        // A field the user is typing in keeps its text; replacing it would lose the edit.
        if (!p.text->isWriteMode()) p.text->setText(qt(state.name));
        p.text->setVisible(!state.hidden);
        p.button->setText(qt(state.title));
        p.button->setIcon(state.icon ? paneImageNamed(*state.icon) : QIcon());
        p.button->setVisible(!state.hidden);
    }
    for (WheelAxis axis : {WheelAxis::Vertical, WheelAxis::Horizontal})
        if (QCheckBox* way = scrollWayButton(axis)) {
            // The table already holds this state, so the switch must not report it back as a
            // change.
            QSignalBlocker quiet(way);
            way->setChecked(wheel.isOneWay(axis));
        }
}

// Passes the lock to the selectors' shared state first and then sets the boxes that exist to
// match. Storing the value is left to the click handler, so applying the stored lock at start does
// not write it again.
void ActionTableView::setLock(bool on) {
    table_.modkeySelectors().changeModkeyLock(on);
    for (const Selector& s : selectors_)
        if (s.lock) {
            QSignalBlocker quiet(s.lock);
            s.lock->setChecked(on);
        }
}
