// The pane's sheets and windows: the pane as the sheets see it, the sheet
// objects it keeps, and the controls of the main window that open them.

#include "prefpane/pane/pane_sheets.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include "prefpane/host/pane_text.h"
#include "prefpane/host/window_helpers.h"
#include "prefpane/pane/action_table.h"
#include "prefpane/pane/action_table_view.h"
#include "prefpane/pane/agent_commands.h"
#include "prefpane/pane/device_records.h"
#include "prefpane/pane/main_list_selection.h"
#include "prefpane/sheets/action_editor.h"
#include "prefpane/sheets/app_list_sheet.h"
#include "prefpane/sheets/chording_sheet.h"
#include "prefpane/sheets/device_list_sheet.h"
#include "prefpane/sheets/dpi_table.h"
#include "prefpane/sheets/registry_dump.h"
#include "prefpane/sheets/speed_help.h"
#include "prefpane/sheets/value_fields.h"
#include "prefpane/sheets/wheel_mode_sheet.h"
#include "settings/device.h"
#include "settings/device_settings.h"

// The host is built on the first call and given view_ as its QObject parent, so deleting that view
// deletes the host too. Later calls return the same object, and a reference kept by a caller is
// good only as long as the view.
vantorel_Quorvel_prefpane::SheetsHost& vantorel_Quorvel_prefpane::sheets() {
    if (!sheets_) sheets_ = new SheetsHost(*this, view_);
    return *sheets_;
}

// Only the pane reference is stored here. The sheets come later, one by one, from the accessors
// below, so the pane has to outlive this object.
vantorel_Quorvel_prefpane::SheetsHost::SheetsHost(vantorel_Quorvel_prefpane& pane, QObject* parent)
    : QObject(parent), pane_(pane) {}

// Defined in this file because destroying the std::unique_ptr members needs the complete sheet
// types.
vantorel_Quorvel_prefpane::SheetsHost::~SheetsHost() = default;

// ---- the device list and the application list

std::vector<VT802DeviceClass*> vantorel_Quorvel_prefpane::SheetsHost::arrangedDevices() {
    // Without device records there is nothing to fetch, and callers get an empty vector rather
    // than an error.
    DeviceRecordSync* records = pane_.deviceRecords();
    if (!records) return {};
    // The refetch has to come before the read, so that the rows returned reflect the store as it
    // is now and not the previous fetch.
    records->refetchDeviceList();
    return records->deviceList().arrangedObjects();
}

// Unlike arrangedDevices this does not refetch, so the index belongs to the list as last arranged.
// An empty result also covers the case of no device records at all.
std::optional<std::size_t> vantorel_Quorvel_prefpane::SheetsHost::deviceSelectionIndex() {
    DeviceRecordSync* records = pane_.deviceRecords();
    return records ? records->deviceList().selectionIndex() : std::nullopt;
}

// Without device records the request is dropped silently.
void vantorel_Quorvel_prefpane::SheetsHost::setDeviceSelectionIndex(std::size_t row) {
    if (DeviceRecordSync* records = pane_.deviceRecords()) records->deviceList().setSelectionIndex(row);
}

std::vector<VT803AppClass*> vantorel_Quorvel_prefpane::SheetsHost::arrangedApplications() {
    MainListSelection* lists = pane_.mainListSelection();
    if (!lists) return {};
    // As with the devices, the list is fetched anew before its rows are handed out.
    lists->refetchAppList();
    return lists->appList().arrangedObjects();
}

std::optional<std::size_t> vantorel_Quorvel_prefpane::SheetsHost::appSelectionIndex() {
    MainListSelection* lists = pane_.mainListSelection();
    return lists ? lists->appList().selectionIndex() : std::nullopt;
}

void vantorel_Quorvel_prefpane::SheetsHost::setAppSelectionIndex(std::size_t row) {
    if (MainListSelection* lists = pane_.mainListSelection()) lists->appList().setSelectionIndex(row);
}

bool vantorel_Quorvel_prefpane::SheetsHost::isAppListFilterSnapping() {
    MainListSelection* lists = pane_.mainListSelection();
    return lists && lists->isAppListFilterSnapping();
}

// Callers must be ready for null: there is no current application while the pane has no list
// selection object.
VT803AppClass* vantorel_Quorvel_prefpane::SheetsHost::currentApplication() {
    MainListSelection* lists = pane_.mainListSelection();
    return lists ? lists->appList().selectedObject() : nullptr;
}

// The panel goes to the window the caller names. A null window is allowed, since the pane's
// openAppPanel then falls back to the main window.
void vantorel_Quorvel_prefpane::SheetsHost::openAppPanel(QWidget* window,
                                                         std::function<void(const VT803AppObject&)> completion) {
    pane_.openAppPanel(window, std::move(completion));
}

// With no window named, the pane's frontmost window is used.
void vantorel_Quorvel_prefpane::SheetsHost::openAppPanel(std::function<void(const VT803AppObject&)> answer) {
    pane_.openAppPanel(pane_.frontmostWindow(), std::move(answer));
}

// ---- windows and undo

bool vantorel_Quorvel_prefpane::SheetsHost::commitMainWindowEditing() { return commitKeyControl(pane_.mainWindow); }

bool vantorel_Quorvel_prefpane::SheetsHost::commitEditing(QWidget* window) { return commitKeyControl(window); }

void vantorel_Quorvel_prefpane::SheetsHost::closeAttachedSheet(QWidget* window) { QV812closeAttachedSheet(window); }

// ---- the action table

void vantorel_Quorvel_prefpane::SheetsHost::removeActionListFilter() { pane_.actionTable().actionList().setFilter({}); }

void vantorel_Quorvel_prefpane::SheetsHost::updateActionList() { pane_.actionTable().updateActionList(); }

void vantorel_Quorvel_prefpane::SheetsHost::changeButtonCount() { pane_.actionTable().changeButtonCount(); }

// Reads the action list as it stands. There is no refetch here, in contrast to the device and
// application lists.
std::vector<VT804ActionClass*> vantorel_Quorvel_prefpane::SheetsHost::arrangedActions() {
    return pane_.actionTable().actionList().arrangedObjects();
}

std::vector<std::size_t> vantorel_Quorvel_prefpane::SheetsHost::actionSelectionIndexes() {
    // The action list marks "no selection" with kVT804notFound, which is turned into an empty
    // vector here so that the marker never reaches a sheet as a row. A selected row 3 comes back
    // as {3}, and the result never holds more than one index.
    const std::size_t row = pane_.actionTable().actionList().selectionIndex();
    if (row == kVT804notFound) return {};
    return {row};
}

// The reverse of actionSelectionIndexes: an empty vector becomes kVT804notFound and clears the
// selection, while {2, 5} selects row 5.
void vantorel_Quorvel_prefpane::SheetsHost::setActionSelectionIndexes(std::vector<std::size_t> indexes) {
    // The table selects one row at a time: the last one asked for.
    pane_.actionTable().actionList().setSelectionIndex(indexes.empty() ? kVT804notFound : indexes.back());
}

int vantorel_Quorvel_prefpane::SheetsHost::mainTabSelectedIndex() {
    return static_cast<int>(pane_.actionTable().mainTabSelectedIndex());
}

void vantorel_Quorvel_prefpane::SheetsHost::changeModkeySelector(uint64_t modkeys) {
    pane_.actionTable().modkeySelectors().changeModkeySelector(modkeys);
}

void vantorel_Quorvel_prefpane::SheetsHost::changeButtonState(std::optional<std::size_t> buttonIX) {
    // The test is on the optional and not on its value, so button 0 takes the first branch like
    // any other index. Only a missing index is passed on as nullopt.
    if (buttonIX)
        pane_.actionTable().changeButtonState(std::pair<uint64_t, bool>{*buttonIX, true});
    else
        pane_.actionTable().changeButtonState(std::nullopt);
}

// A static call that does not go through the pane's own action table. The device comes in by
// reference and is passed on as a pointer, so ActionTable never receives null from here.
int vantorel_Quorvel_prefpane::SheetsHost::addChordingActionWithDevice(VT802DeviceClass& device, uint64_t button,
                                                                       std::string_view scroll) {
    return ActionTable::addChordingActionWithDevice(&device, button, scroll);
}

void vantorel_Quorvel_prefpane::SheetsHost::changeAllChordingActionsForButton(uint64_t button, std::string_view scroll,
                                                                              VT802DeviceClass& device,
                                                                              uint64_t newButton,
                                                                              std::string_view newScroll) {
    ActionTable::changeAllChordingActionsForButton(button, scroll, &device, newButton, newScroll);
}

void vantorel_Quorvel_prefpane::SheetsHost::initAllChordingActionsForButton(uint64_t button, std::string_view scroll,
                                                                            VT802DeviceClass& device) {
    ActionTable::initAllChordingActionsForButton(button, scroll, &device);
}

void vantorel_Quorvel_prefpane::SheetsHost::AbendApp(std::string_view message, std::string_view table, int64_t code1,
                                                     int64_t code2) {
    pane_.AbendApp(message, table, code1, code2);
}

// makeViews sets this field and the tracking field on the pane, so both getters are of use only
// after it has run.
QWidget* vantorel_Quorvel_prefpane::SheetsHost::sensitivityText() { return pane_.sensitivityText; }

QWidget* vantorel_Quorvel_prefpane::SheetsHost::trackingText() { return pane_.trackingText; }

// The key is passed on as given, nullopt included, which is what
// ListsHost::changeSettingApplication sends.
void vantorel_Quorvel_prefpane::SheetsHost::changeSettingApplication(const std::optional<std::string>& applicationKey) {
    pane_.agentCommands().changeSettingApplication(applicationKey);
}

// ---- the sheet objects

QV220DeviceListSheet& vantorel_Quorvel_prefpane::SheetsHost::deviceSheet() {
    // The sheet is given the main window as it is at the first call. Later calls return the same
    // object and do not pass the window again.
    if (!deviceSheet_) deviceSheet_ = std::make_unique<QV220DeviceListSheet>(*this, pane_.mainWindow);
    return *deviceSheet_;
}

QV222AppListSheet& vantorel_Quorvel_prefpane::SheetsHost::appSheet() {
    if (!appSheet_) appSheet_ = std::make_unique<QV222AppListSheet>(*this, pane_.mainWindow);
    return *appSheet_;
}

QV226ActionWinDelegate& vantorel_Quorvel_prefpane::SheetsHost::actionEditor() {
    if (!actionEditor_) actionEditor_ = std::make_unique<QV226ActionWinDelegate>(*this);
    return *actionEditor_;
}

QV227OpWinDelegate& vantorel_Quorvel_prefpane::SheetsHost::chordingSheet() {
    if (!chordingSheet_) chordingSheet_ = std::make_unique<QV227OpWinDelegate>(*this);
    return *chordingSheet_;
}

QV608WinDelegate& vantorel_Quorvel_prefpane::SheetsHost::wheelModeSheet() {
    if (!wheelModeSheet_) wheelModeSheet_ = std::make_unique<QV608WinDelegate>(*this);
    return *wheelModeSheet_;
}

QV250SpeedHelpViewClass& vantorel_Quorvel_prefpane::SheetsHost::speedHelp() {
    // This block runs once. The window is read only after awakeFromNib, and the pane gets a plain
    // copy of the pointer while the help object stays owned here.
    if (!speedHelp_) {
        speedHelp_ = std::make_unique<QV250SpeedHelpViewClass>(*this, pane_.view_);
        speedHelp_->awakeFromNib();
        // Tear-down orders it out with the debug windows.
        pane_.cursorSpeedHelpWindow = speedHelp_->window();
    }
    return *speedHelp_;
}

QV221AnalyzerWinDelegate& vantorel_Quorvel_prefpane::SheetsHost::analyzer() {
    if (!analyzer_) analyzer_ = std::make_unique<QV221AnalyzerWinDelegate>(*this);
    return *analyzer_;
}

QV229IORegWinDelegate& vantorel_Quorvel_prefpane::SheetsHost::registryDump() {
    // The sheet gets a function instead of a window, so it reads the pane's main window at the
    // time it asks and not at the time it is built.
    if (!registryDump_) registryDump_ = std::make_unique<QV229IORegWinDelegate>([this] { return pane_.mainWindow; });
    return *registryDump_;
}

QV228DPITableDelegate& vantorel_Quorvel_prefpane::SheetsHost::dpiTableDelegate() {
    if (!dpiTableDelegate_) dpiTableDelegate_ = std::make_unique<QV228DPITableDelegate>(*this);
    return *dpiTableDelegate_;
}

void vantorel_Quorvel_prefpane::SheetsHost::editAction(std::size_t row) {
    // The tables' double clicks come with their column (tableDoubleClicked);
    // here only the wheel tab's function buttons, which carry their row as a
    // tag.
    if (pane_.actionTable().mainTabSelectedIndex() != kActionTabWheel) return;
    using Sender = QV226ActionWinDelegate::Sender;
    // The row travels as the tag, with no table row and column -1. Row 4 gives {Button, nullopt,
    // -1, 4}, while a double click on row 4, column 2 of a table gives {Table, 4, 2, 0}.
    actionEditor().showActionWindow(Sender{Sender::Kind::Button, std::nullopt, -1, row});
}

void vantorel_Quorvel_prefpane::SheetsHost::tableDoubleClicked(bool chords, const QModelIndex& index) {
    // An invalid index has row -1, which the cast below would turn into a huge unsigned row.
    if (!index.isValid()) return;
    // The view's row is used directly as a row of the action list, so the tables must show that
    // list row for row. A sorting proxy in between would open the wrong action.
    const auto row = static_cast<std::size_t>(index.row());
    // Both conditions count: the name column of the button table still goes on to the action
    // editor, as do the other columns of the chording table.
    if (chords && index.column() == ActionTableModel::NameColumn) {
        // A chord's name changes the chord itself.
        chordingSheet().changeOperation({pane_.actionTable().actionList().actionAtRow(row)});
        return;
    }
    using Sender = QV226ActionWinDelegate::Sender;
    actionEditor().showActionWindow(Sender{Sender::Kind::Table, row, index.column(), 0});
}

// ---- the main window's controls

namespace {

QPushButton* sheetButton(const char* title, QWidget* parent, const char* name) {
    auto* button = new QPushButton(paneText(title), parent);
    button->setObjectName(QString::fromLatin1(name));
    // In a QDialog, Return can press an auto-default button. Switching this off keeps Return in a
    // text field from opening a sheet.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// Builds the row of controls and, below it, the DPI box. The click handlers call the accessors, so
// a sheet is not created until its button is used. Run it once per host: each run appends two more
// fields to speedFields_ and adds another connection to the pane's signal.
QWidget* vantorel_Quorvel_prefpane::SheetsHost::makeViews(QWidget* parent) {
    auto* views = new QWidget(parent);
    auto* column = new QVBoxLayout(views);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QWidget(views);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

    QPushButton* devices = sheetButton("Devices...", row, "showDeviceWindow");
    // Passing this as the context object makes Qt drop the connection when the host is destroyed,
    // so the lambda cannot run on a dead host. The other connections here do the same.
    connect(devices, &QPushButton::clicked, this, [this] { deviceSheet().showDeviceWindow(); });
    QPushButton* apps = sheetButton("Applications...", row, "showAppWindow");
    connect(apps, &QPushButton::clicked, this, [this] { appSheet().showAppWindow(); });
    layout->addWidget(devices);
    layout->addWidget(apps);

    // The selected favourite's two numbers, with the help beside them.
    for (bool isSens : {true, false}) {
        layout->addWidget(new QLabel(paneText(isSens ? "Sensitivity" : "Tracking Speed"), row));
        auto* field = new QV230CursorSpeedTextClass(*this, isSens, row);
        field->setObjectName(isSens ? QStringLiteral("sensitivityText") : QStringLiteral("trackingText"));
        field->setMaximumWidth(80);
        (isSens ? pane_.sensitivityText : pane_.trackingText) = field;
        // A plain pointer for refreshViews. The layout makes the field a child of the row, so the
        // views must exist for as long as refreshViews can be called.
        speedFields_.push_back(field);
        layout->addWidget(field);
    }
    auto* help = new QToolButton(row);
    help->setObjectName(QStringLiteral("showSpeedHelp"));
    help->setText(QStringLiteral("?"));
    connect(help, &QToolButton::clicked, this, [this] { speedHelp().show(); });
    layout->addWidget(help);

    QPushButton* recommended = sheetButton("Recommended Settings...", row, "showRecommendedWindow");
    connect(recommended, &QPushButton::clicked, this, [this] { pane_.showRecommendedWindow(); });
    layout->addWidget(recommended);

    // The diagnostic sheets, for support.
    auto* tools = new QToolButton(row);
    tools->setObjectName(QStringLiteral("diagnosticTools"));
    tools->setText(paneText("Diagnostics"));
    tools->setPopupMode(QToolButton::InstantPopup);
    // QToolButton::setMenu does not take ownership, so the menu is made a child of the button to
    // be deleted with it.
    auto* menu = new QMenu(tools);
    QAction* analyze = menu->addAction(paneText("HID Analyzer..."));
    analyze->setObjectName(QStringLiteral("showAnalyzerWindow"));
    connect(analyze, &QAction::triggered, this, [this] { analyzer().showAnalyzerWindow(); });
    QAction* ioreg = menu->addAction(paneText("I/O Registry..."));
    ioreg->setObjectName(QStringLiteral("showIORegWindow"));
    connect(ioreg, &QAction::triggered, this, [this] { registryDump().showIORegWindow(); });
    tools->setMenu(menu);
    layout->addWidget(tools);
    layout->addStretch(1);

    // The DPI levels of a device that has them.
    dpiBox_ = new QWidget(views);
    // The screenshot run finds the box by this name and takes its visibility as the sign that the
    // device has DPI levels. Change the name in both places together.
    dpiBox_->setObjectName(QStringLiteral("dpiTable"));
    auto* dpiLayout = new QHBoxLayout(dpiBox_);
    dpiLayout->setContentsMargins(0, 0, 0, 0);
    auto* table = new QTableView(dpiBox_);
    // The DPI delegate is created right here, whether or not the current device has levels,
    // because the model needs it from the start.
    dpiTableModel_ = new QV228DPITableModel(*this, dpiTableDelegate(), table);
    table->setModel(dpiTableModel_);
    table->verticalHeader()->hide();
    table->setMaximumHeight(100);
    QPushButton* restore = sheetButton("Restore", dpiBox_, "initializeButton");
    connect(restore, &QPushButton::clicked, this, [this] { dpiTableDelegate().initializeButton(); });
    dpiLayout->addWidget(table, 1);
    dpiLayout->addWidget(restore, 0, Qt::AlignTop);
    // Hidden until refreshViews finds a current device with DPI values.
    dpiBox_->setVisible(false);

    column->addWidget(row);
    column->addWidget(dpiBox_);

    // A change of device, or of what it stores, shows in the controls.
    connect(&pane_, &vantorel_Quorvel_prefpane::errorInfoButtonChanged, this, [this] { refreshViews(); });
    return views;
}

// Connects the pane's existing tables and tab pages to the sheets, so it must run after those are
// built. Pieces that are absent are skipped.
void vantorel_Quorvel_prefpane::SheetsHost::addTabButtons() {
    if (pane_.actionTableView_)
        connect(pane_.actionTableView_, &ActionTableView::editAction, this, &SheetsHost::editAction);
    for (QTableView* table : {pane_.buttonTable, pane_.chordingTable}) {
        if (!table) continue;
        // Worked out once per table and captured by value, so the handler knows which table was
        // clicked without comparing pointers later.
        const bool chords = table == pane_.chordingTable;
        connect(table, &QTableView::doubleClicked, this,
                [this, chords](const QModelIndex& index) { tableDoubleClicked(chords, index); });
    }
    QTabWidget* tabs = pane_.mainTab;
    // QTabWidget::widget returns null for an index out of range, so the count is checked before
    // the chording page's layout is read.
    if (!tabs || tabs->count() <= static_cast<int>(kActionTabChording)) return;
    // The cast gives null when the page has no layout or one that is not a box layout, and the
    // buttons are then left out.
    if (auto* page = qobject_cast<QBoxLayout*>(tabs->widget(static_cast<int>(kActionTabChording))->layout())) {
        auto* buttons = new QHBoxLayout;
        QPushButton* add = sheetButton("+", tabs, "newOperation");
        connect(add, &QPushButton::clicked, this, [this] { chordingSheet().newOperation(); });
        QPushButton* remove = sheetButton("-", tabs, "removeOperation");
        connect(remove, &QPushButton::clicked, this, [this] { chordingSheet().removeOperation(); });
        buttons->addWidget(add);
        buttons->addWidget(remove);
        buttons->addStretch(1);
        // The button row has no parent until now. Adding it hands it to the page's layout and
        // moves both buttons from the tab widget to the page.
        page->addLayout(buttons);
    }
    if (auto* page = qobject_cast<QBoxLayout*>(tabs->widget(static_cast<int>(kActionTabWheel))->layout())) {
        QPushButton* wheelMode = sheetButton("Wheel Mode...", tabs, "showWheelModeWindow");
        connect(wheelMode, &QPushButton::clicked, this, [this] { wheelModeSheet().showWindow(); });
        page->addWidget(wheelMode, 0, Qt::AlignLeft);
    }
}

// Reached through errorInfoButtonChanged, which ListsHost::setCurrentDevice emits after storing
// the device, so currentDevice is already the new one here. It may be null.
void vantorel_Quorvel_prefpane::SheetsHost::refreshViews() {
    for (QV230CursorSpeedTextClass* field : speedFields_) field->refresh();
    // The previous device's observation ends first. Otherwise a switch to no device would leave
    // the old one still reloading the table.
    dpiLevels_.cancel();
    if (pane_.currentDevice && dpiTableModel_) {
        // The model was checked just above, so the callback uses it directly. The callback
        // captures this and stays registered through dpiLevels_ until the next refresh or closeAll
        // cancels it.
        dpiLevels_ = pane_.currentDevice->observe(
            "QV702dpiValues", [this](platform::store::Object&, const std::string&) { dpiTableModel_->reload(); });
    }
    // Runs with or without a device, so the model also rereads its rows when the selection goes
    // away.
    if (dpiTableModel_) dpiTableModel_->reload();
    // The device is tested before it is dereferenced, and an empty set of values hides the whole
    // box, Restore button included.
    if (dpiBox_) dpiBox_->setVisible(pane_.currentDevice && !QV702dpiValues(*pane_.currentDevice).empty());
}

// Tests the members and not the accessors, because an accessor would create a sheet that was never
// opened just to close it. The editor and the analyzer come before the general sheet close, so
// that each ends through its own path first.
void vantorel_Quorvel_prefpane::SheetsHost::closeAll() {
    // The editor's own cancel puts back the function it holds; the rest
    // only close.
    if (actionEditor_ && actionEditor_->targetAction()) actionEditor_->cancelByPrefPane();
    // Only an analyzer that still has interfaces open needs its own close; otherwise its sheet is
    // left to the general close below.
    if (analyzer_ && analyzer_->openInterfaces()) analyzer_->closeAnalyzerWindow();
    if (pane_.mainWindow) QV812closeAttachedSheet(pane_.mainWindow);
    // The help window is only hidden. The object stays and can be shown again.
    if (speedHelp_) speedHelp_->window()->hide();
    // Stops DPI changes from reaching the table after closing. The next refreshViews with a device
    // sets the observation up again.
    dpiLevels_.cancel();
}
