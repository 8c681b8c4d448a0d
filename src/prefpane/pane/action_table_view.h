#pragma once
// The widgets of the main window's first three tabs, bound to the action
// table: on each tab a modifier-key selector with its lock; on the buttons
// tab the button groups, the device picture and the button table; on the
// wheel tab the six name fields and function buttons with the two one-way
// switches; on the chording tab the chording table. The widgets only show
// the table's state and hand the user's clicks to it.
//
// This object ends with the tab view or with the table, whichever goes
// first; widgets left behind by the table's end no longer reach it.

#include <QAbstractTableModel>
#include <QObject>
#include <QPointer>

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

#include "prefpane/pane/action_table.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QHBoxLayout;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;
class QV224ButtonTableDelegate;
class QV236ClickEditableTextClass;
class QV240MouseImageClass;

inline constexpr char kModkeySelectorLockedKey[] = "vantorelQuorvelPrefpane_ModkeySelectorLocked";

// The action list's rows: the operation's name, then its function.
class ActionTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { NameColumn, FunctionColumn, ColumnCount };
    enum class Names { Buttons, Chords };

    ActionTableModel(ActionList& list, Names names, QObject* parent = nullptr);
    ~ActionTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Forgets the list (the model is empty afterwards).
    void detach();
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    ActionList* list_;
    Names names_;
    ArrangedList<VT804ActionClass>::ObserverId observation_ = 0;
};

class ActionTableView : public QObject {
    Q_OBJECT

public:
    // Fills the three tab pages and follows the tab view.
    ActionTableView(ActionTable& table, QTabWidget& tabs, QWidget& buttonsPage, QWidget& wheelPage,
                    QWidget& chordingPage);
    ~ActionTableView() override;

    // Whether a sheet is attached to the main window (for the selectors'
    // availability); none means never.
    std::function<bool()> sheetAttached;

    QTableView* buttonTable() const { return buttonTable_; }
    QTableView* chordingTable() const { return chordingTable_; }
    QWidget* buttonSelector() const { return buttonSelector_; }
    QV240MouseImageClass* mouseImageView() const { return mouseImage_; }
    QWidget* modkeySelector(ModkeyMatrix matrix) const { return selectors_[index(matrix)].box; }
    QCheckBox* modkeyLock(ModkeyMatrix matrix) const { return selectors_[index(matrix)].lock; }
    QV236ClickEditableTextClass* scrollText(WheelControl control) const;
    QPushButton* scrollButton(WheelControl control) const;
    QCheckBox* scrollWayButton(WheelAxis axis) const;
    // What the availability test sees of the window now.
    ModkeySelectorState selectorState() const;

signals:
    // The user asked to edit the action of a row (a function button, or a
    // double click in a table).
    void editAction(std::size_t row);

private:
    struct Selector {
        QWidget* box = nullptr;
        QButtonGroup* cells = nullptr;
        QCheckBox* lock = nullptr;
    };
    struct Pair {
        QV236ClickEditableTextClass* text = nullptr;
        QPushButton* button = nullptr;
    };
    static std::size_t index(ModkeyMatrix m) { return static_cast<std::size_t>(m); }

    QWidget* makeSelector(ModkeyMatrix matrix, QWidget& page);
    QTableView* makeTable(ActionTableModel::Names names, QWidget& page);
    void buildButtonsPage(QWidget& page);
    void buildWheelPage(QWidget& page);
    void showSelector(ModkeyMatrix matrix);
    void showButtonSelector();
    void showWheelControls();
    void setLock(bool on);

    ActionTable& table_;
    std::array<Selector, kModkeyMatrixCount> selectors_;
    QWidget* buttonSelector_ = nullptr;
    QHBoxLayout* buttonSelectorCells_ = nullptr;
    QButtonGroup* buttonGroups_ = nullptr;
    QTableView* buttonTable_ = nullptr;
    QTableView* chordingTable_ = nullptr;
    QV224ButtonTableDelegate* buttonDelegate_ = nullptr;
    QV240MouseImageClass* mouseImage_ = nullptr;
    std::array<Pair, kWheelControlCount> pairs_;
    std::array<QCheckBox*, 2> scrollWay_{};
    std::vector<ArrangedList<VT804ActionClass>::ObserverId> listObservations_;
    std::vector<QPointer<ActionTableModel>> models_;
    std::vector<QPointer<QTableView>> tables_;
};
