/*
 * Builds the pane's widgets, either a lone error view or the full lists, tabs and footer, and
 * carries out the steps lifeCycle_ needs as the pane is selected and left. Selecting opens the
 * store, fills the lists and starts observers; leaving takes the observers down, saves, and lets
 * go of what points into the store. Many steps just hand over to deviceRecords_,
 * mainListSelection_, agentHost_ or undoBridge_, and several tolerate a helper that does not exist
 * yet. The pane owns managedObjectContext, and dropSelectedState releases it after the helpers
 * built over it.
 */
#include "prefpane/pane/pane.h"

#include <cstdlib>

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/foundation/bundle.h"
#include "platform/foundation/defaults.h"
#include "platform/foundation/error.h"
#include "platform/platform.h"
#include "platform/runtime/run_loop.h"
#include "platform/system/facts.h"
#include "platform/system/process.h"
#include "prefpane/host/host_window.h"
#include "prefpane/host/pane_text.h"
#include "prefpane/host/sheet_chain.h"
#include "prefpane/host/sheet_host.h"
#include "prefpane/host/web_pages.h"
#include "prefpane/host/window_helpers.h"
#include "prefpane/pane/action_table.h"
#include "prefpane/pane/app_panel.h"
#include "prefpane/pane/app_panel_dialog.h"
#include "prefpane/pane/device_records.h"
#include "prefpane/pane/error_view.h"
#include "prefpane/pane/main_list_selection.h"
#include "prefpane/pane/pane_agent.h"
#include "prefpane/pane/pane_lists.h"
#include "prefpane/pane/pane_sheets.h"
#include "prefpane/sheets/log_window.h"
#include "prefpane/sheets/recommended_settings.h"
#include "prefpane/sheets/update_offer.h"
#include "services/command_channel.h"
#include "services/device_list.h"
#include "services/errors.h"
#include "services/utilities.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/cursor_speed.h"
#include "settings/definitions.h"
#include "settings/device.h"
#include "settings/device_settings.h"
#include "settings/snapping.h"
#include "settings/user_info.h"

namespace {

// A key that is absent or does not hold a boolean reads as false.
bool systemFlag(std::string_view key) {
    std::optional<platform::Value> value = platform::defaults::get(key, platform::kAnyApplication);
    return value && value->boolean().value_or(false);
}

}  // namespace

vantorel_Quorvel_prefpane::vantorel_Quorvel_prefpane(const platform::Bundle* bundle)
    : bundle_(bundle), logWin_(std::make_unique<QV219LogWinDelegate>()) {
    // logWinDelegate and updateWinDelegate are plain pointers to objects owned by logWin_ and
    // updateWin_, so they need no deletion.
    logWinDelegate = logWin_.get();
    // The hooks capture this; the delegate holding them is owned by the pane.
    QV225UpdateWinDelegate::Hooks hooks;
    hooks.frontmostWindow = [this] { return frontmostWindow(); };
    hooks.jumpToDLPage = [this] { jumpToDLPage(); };
    hooks.showAll = [this] { showAll(); };
    updateWin_ = std::make_unique<QV225UpdateWinDelegate>(std::move(hooks));
    updateWinDelegate = updateWin_.get();
}

// Leaving runs first, while the members its steps use still exist. The calls after it cut the ways
// in which longer-lived objects could still reach the pane.
vantorel_Quorvel_prefpane::~vantorel_Quorvel_prefpane() {
    // A host that quits with the pane still selected leaves it here.
    lifeCycle_.willUnselect();
    // --- Sheets and windows (pane_sheets.cpp): unless they went with the view.
    delete sheets_.data();
    // The delayed update offer is keyed by this and captures it, so a pending one would otherwise
    // run on a destroyed pane.
    if (platform::installed().mainLoop) platform::mainLoop().cancelPerforms(this);
    // The shared window must not call a pane that is gone.
    VT838RecdWinClass::initClassVariablesWithController(nullptr, nullptr);
    QV712setPrefPane(nullptr);
}

const platform::Bundle* vantorel_Quorvel_prefpane::paneBundle() const {
    return bundle_ ? bundle_ : platform::mainBundle();
}

std::string vantorel_Quorvel_prefpane::mainNibName() {
    return lifeCycle_.chooseMode() == PaneLifeCycle::Mode::Error ? kPaneErrorNibName : kPaneMainNibName;
}

// The store file is examined when the first check has no message and a file location is known. No
// key from either check means no message; without a bundle the raw key is shown instead of its
// localized text.
std::optional<std::string> vantorel_Quorvel_prefpane::errorWindowMessage() {
    std::optional<std::string> key = QV712driftelError();
    if (!key) {
        std::optional<std::filesystem::path> store = VT814prefsFileURL();
        if (store) key = QV714prefsFileCompatibleError(*store, paneBundle());
    }
    if (!key) return std::nullopt;
    const platform::Bundle* bundle = paneBundle();
    return bundle ? bundle->localizedString(*key, "qv") : *key;
}

QWidget* vantorel_Quorvel_prefpane::loadMainView() {
    // Later calls return the same view, so the widgets and their connections are made once.
    if (view_) return view_;
    // In error mode the tabs, footer and verString are not built, which is why prepareLibrary
    // tests verString before using it.
    if (lifeCycle_.chooseMode() == PaneLifeCycle::Mode::Error) {
        view_ = makeErrorView(QString::fromStdString(errorWindowMessage().value_or(std::string())));
    } else {
        view_ = new QWidget;
        auto* layout = new QVBoxLayout(view_);
        mainTab = new QTabWidget(view_);
        // Tab order matters: the modifier selectors are available for indexes 0 to 2, which are
        // Buttons, Wheel and Chording, but not for Cursor Snapping at index 3.
        for (const char* title : {"Buttons", "Wheel", "Chording", "Cursor Snapping"}) {
            mainTab->addTab(new QWidget(mainTab), paneText(title));
        }
        commonControls = new QWidget(view_);
        // Made before makeFooter runs, since the footer places this label in its layout.
        verString = new QLabel(view_);
        layout->addWidget(makeListViews());
        // --- Sheets and windows (pane_sheets.cpp): the controls that open them.
        layout->addWidget(sheets().makeViews(view_));
        layout->addWidget(commonControls);
        // The stretch of 1 gives the tabs the spare height; the other rows keep theirs.
        layout->addWidget(mainTab, 1);
        layout->addLayout(makeFooter());
        // Action table, tabs and modifier-key selectors: the first three tabs.
        makeActionTableViews();
        // --- Sheets and windows (pane_sheets.cpp): the tabs' own.
        sheets().addTabButtons();
    }
    return view_;
}

// The layout is returned without a parent and loadMainView's addLayout takes it over. The buttons
// have view_ as their parent from the start, so view_ must exist first.
QBoxLayout* vantorel_Quorvel_prefpane::makeFooter() {
    auto* footer = new QHBoxLayout;
    // Diagnosis, support message and uninstall: the error-info button is shown
    // while the diagnosis has something to say.
    errorInfoView_ = new QToolButton(view_);
    errorInfoView_->setObjectName(QStringLiteral("errorInfoButton"));
    errorInfoView_->setIcon(view_->style()->standardIcon(QStyle::SP_MessageBoxWarning));
    // Hidden until errorInfoButtonChanged arrives. The handler asks errorInfoButton() again each
    // time, so the signal needs no argument and can also hide the button.
    errorInfoView_->setVisible(false);
    connect(errorInfoView_, &QToolButton::clicked, this, [this] { showErrorInfo(); });
    connect(this, &vantorel_Quorvel_prefpane::errorInfoButtonChanged, errorInfoView_,
            [this] { errorInfoView_->setVisible(errorInfoButton()); });
    auto* support = new QPushButton(paneText("Contact Support"), view_);
    connect(support, &QPushButton::clicked, this, [this] { contactSupport(); });
    auto* remove = new QPushButton(paneText("Uninstall"), view_);
    connect(remove, &QPushButton::clicked, this, [this] { showUninstallWindow(); });
    footer->addWidget(errorInfoView_);
    footer->addStretch(1);
    footer->addWidget(support);
    footer->addWidget(remove);
    footer->addWidget(verString);
    return footer;
}

void vantorel_Quorvel_prefpane::mainViewDidLoad() {
    // The newest published version is learnt once, with the view.
    updateWinDelegate->awakeFromNib();
    // Probes set in diagnosisProbes_ take precedence over the system's, so the conflict checks can
    // run against supplied answers.
    const DiagnosisProbes& probes = diagnosisProbes_ ? *diagnosisProbes_ : systemDiagnosisProbes();
    ConflictProbes found = probeConflicts(probes, platform::facts().appKitVersionNumber());
    logitechOptions = found.logitechOptions;
    karabinerElements = found.karabinerElements;
    microsoftDriver = found.microsoftDriver;
}

void vantorel_Quorvel_prefpane::willSelect() { lifeCycle_.willSelect(); }
void vantorel_Quorvel_prefpane::didSelect() {
    lifeCycle_.didSelect();
    // Emitted after the selection steps, so the button reflects the state they leave behind.
    emit errorInfoButtonChanged();
}
bool vantorel_Quorvel_prefpane::shouldUnselect() { return lifeCycle_.shouldUnselect(); }
void vantorel_Quorvel_prefpane::willUnselect() { lifeCycle_.willUnselect(); }

void vantorel_Quorvel_prefpane::showAll() {
    // Undo bridge, sheet chain and web pages: cancel the attached sheets first.
    cancelAttachedSheet();
    // mainWindow is filled in by setMainWindow, so before that step there is no sheet to close
    // here.
    if (mainWindow) QV812closeAttachedSheet(mainWindow);
    // The view may sit in a window that is not a HostWindow; then just the sheets are dealt with.
    if (HostWindow* host = hostWindowOf(view_)) host->showAll();
}

QWidget* vantorel_Quorvel_prefpane::frontmostWindow() const {
    // Undo bridge, sheet chain and web pages: the attached sheets.
    return mainWindow ? ::frontmostWindow(mainWindow) : nullptr;
}

void vantorel_Quorvel_prefpane::CautionApp(std::string_view message, std::string_view table, int64_t code1,
                                           int64_t code2, bool showStack) {
    VT810alertApp(message, table, paneBundle(), code1, code2, showStack);
}

void vantorel_Quorvel_prefpane::CautionAppNSError(const platform::Error* error, int64_t code1, int64_t code2,
                                                  bool showStack) {
    VT810alertAppNSError(error, paneBundle(), code1, code2, showStack);
}

// Does not return. The message is shown with its stack before the process ends, and std::abort
// stops execution should the exit call come back.
void vantorel_Quorvel_prefpane::AbendApp(std::string_view message, std::string_view table, int64_t code1,
                                         int64_t code2) {
    CautionApp(message, table, code1, code2, true);
    platform::process().exit(kVT810fatalExitStatus);
    std::abort();
}

void vantorel_Quorvel_prefpane::AbendAppNSError(const platform::Error* error, int64_t code1, int64_t code2) {
    CautionAppNSError(error, code1, code2, true);
    platform::process().exit(kVT810fatalExitStatus);
    std::abort();
}

// Answers a single key; any other gives nullopt, which differs from a known key whose value is
// false.
std::optional<platform::Value> vantorel_Quorvel_prefpane::QV712valueForKey(std::string_view key) const {
    if (key == "tarnAXAPIEnabled") return platform::Value(tarnAXAPIEnabled);
    return std::nullopt;
}

// ---- The life cycle's steps

void vantorel_Quorvel_prefpane::openLogViewer() { logWinDelegate->openLogViewer(); }

// Has to run before prepareLibrary and initRecommendedWindowClass, which pass mainBundle on.
void vantorel_Quorvel_prefpane::setMainBundle() { mainBundle = paneBundle(); }

void vantorel_Quorvel_prefpane::quitTARN() {
    // Agent control: quit the agent.
    agentControl().quitTARN();
}

void vantorel_Quorvel_prefpane::prepareLibrary() {
    QV712setPrefPane(this);
    VT812initForPlugin();
    VT802DeviceClass::initClassVariablesWithController(mainBundle);
    VT803AppClass::initClassVariablesWithController(mainBundle);
    VT804ActionClass::initClassVariablesWithController(mainBundle);
    VT805CursorSpeedClass::initClassVariablesWithController(mainBundle);
    VT809UserInfoClass::initClassVariablesWithController(mainBundle);
    if (verString) verString->setText(QString::fromLatin1(kPaneVersionText));
    setQV702isNaturalDirection(systemFlag("com.apple.swipescrolldirection"));
    setQV702isSwapButton(systemFlag("com.apple.mouse.swapLeftRightButton"));
}

void vantorel_Quorvel_prefpane::initRecommendedWindowClass() {
    VT838RecdWinClass::initClassVariablesWithController(this, mainBundle);
}

// Tells whether openStore has got as far as keeping a context. It stays true if a later part of
// openStore failed.
bool vantorel_Quorvel_prefpane::hasStore() { return managedObjectContext != nullptr; }

// Opens the context, then makes sure the store has a user info record, a default snapping
// application and a default application for each device. Existing records are kept and missing
// ones inserted. A failure ends the work at once with its own code.
PaneLifeCycleSteps::StoreOpening vantorel_Quorvel_prefpane::openStore() {
    StoreOpening opened;
    platform::Error error;
    std::unique_ptr<VT814Context> moc;
    opened.result.status = VT814openMOC(paneBundle(), false, &moc, &error);
    if (opened.result.status != 0 || !moc) {
        // A zero status with no context still counts as a failure, so the status is replaced;
        // otherwise the caller would read success.
        if (opened.result.status == 0) opened.result.status = kPaneFatalOpenStore;
        // An error is attached when it has a description or a code, so an empty one is not
        // reported as a cause.
        if (!error.description.empty() || error.code != 0) opened.result.error = error;
        opened.code = kPaneFatalOpenStore;
        return opened;
    }
    // The pane takes ownership before the records are fetched, because userInfo is a plain pointer
    // to what the context hands out.
    managedObjectContext = std::move(moc);
    VT814Context* context = managedObjectContext.get();
    userInfo = VT814fetchUserInfo(context);
    if (!userInfo) userInfo = VT814insertUserInfo(context);
    if (!userInfo) {
        // From here on result.status stays 0 on failure, and opened.code is what names the step
        // that failed.
        opened.code = kPaneFatalUserInfo;
        return opened;
    }
    if (!VT803snapping::fetchDefSnappingApp(context) &&
        !VT803snapping::insertSnappingAppWithObject(VT803AppObject{}, context)) {
        opened.code = kPaneFatalSnappingApp;
        return opened;
    }
    for (VT802DeviceClass* device : VT814allDevices(context)) {
        // Runs for every device, including those that already have a default application and are
        // skipped by the next line.
        QV714searchAndApplyDeviceDefinition(device);
        if (device->defApplication()) continue;
        if (!device->insertDefApplication()) {
            opened.code = kPaneFatalDefApplication;
            return opened;
        }
        // Action table: mark the new default application's one-way wheels.
        ActionTable::chooseOneWayScroll(device->defApplication());
    }
    return opened;
}

void vantorel_Quorvel_prefpane::installLoginNotify() {
    // Must come first: deviceRecords_ is used on the next line without a test.
    makeListControllers();
    deviceRecords_->installLoginNotify();
}

bool vantorel_Quorvel_prefpane::createDeviceList() {
    // createIOResourceList reports success as 0, which becomes true here; having no deviceRecords_
    // counts as failure.
    return deviceRecords_ && deviceRecords_->createIOResourceList() == 0;
}

void vantorel_Quorvel_prefpane::installScreenLockedNotify() {
    if (deviceRecords_) deviceRecords_->installScreenLockedNotify();
}

void vantorel_Quorvel_prefpane::findPreviousPrefsFile() {
    // The location is kept in the pane and also handed to deviceRecords_.
    qv4PrefsFile = VT812rect();
    if (deviceRecords_) deviceRecords_->setQv4PrefsFile(qv4PrefsFile);
}

// Installs one of two kinds of notification, chosen by the AppKit version: the service one from
// kPaneServiceClientsAppKit upward, the pointing one below it. Without deviceRecords_ a nonzero
// status is returned.
int vantorel_Quorvel_prefpane::installDeviceNotify() {
    if (!deviceRecords_) return 1080024;
    return platform::facts().appKitVersionNumber() >= kPaneServiceClientsAppKit
               ? deviceRecords_->installServiceNotify()
               : deviceRecords_->installPointingNotify();
}

int vantorel_Quorvel_prefpane::loadDeviceList() { return deviceRecords_ ? deviceRecords_->loadDeviceList() : 1240032; }

// With no mainListSelection_ this answers 0, unlike loadDeviceList, which answers a nonzero status
// when its helper is absent.
int vantorel_Quorvel_prefpane::setupAppList() { return mainListSelection_ ? mainListSelection_->setupAppList() : 0; }

void vantorel_Quorvel_prefpane::setupActionList() {
    // Action table, tabs and modifier-key selectors.
    actionTable().setupActionList();
}

int vantorel_Quorvel_prefpane::registerBindingObserver() {
    if (!mainListSelection_) return 1100071;
    // The views are bound before the observer is registered; removeBindingObserver undoes the two
    // in reverse order.
    bindListViews();
    return mainListSelection_->registerBindingObserver();
}

void vantorel_Quorvel_prefpane::registerModKeyEventMonitor() {
    // Action table, tabs and modifier-key selectors: the modifier-key monitor.
    actionTable().modkeySelectors().registerModKeyEventMonitor();
}

void vantorel_Quorvel_prefpane::registerMOCNotification() {
    // Edits to agent commands: the store observer.
    agentCommands().registerMOCNotification();
}

void vantorel_Quorvel_prefpane::removeAllUndoActions() {
    // Undo bridge, sheet chain and web pages.
    undoBridge_.removeAllUndoActions();
}

int vantorel_Quorvel_prefpane::registerUndoNotification() {
    // Undo bridge, sheet chain and web pages.
    return undoBridge_.registerUndoNotification();
}

int vantorel_Quorvel_prefpane::launchTARN() {
    // Agent control: start the agent.
    return agentControl().launchTARN();
}

void vantorel_Quorvel_prefpane::addTrackingAreas() {
    // Edits to agent commands: the enter and exit events of the tracked views.
    agentHost().addTrackingAreas();
}

void vantorel_Quorvel_prefpane::setMainWindow() {
    // QWidget::window() returns the widget itself while it has no parent window, so this belongs
    // after the view has been placed in its host.
    if (view_) mainWindow = view_->window();
}

void vantorel_Quorvel_prefpane::restoreDeviceListSelection() {
    if (deviceRecords_) deviceRecords_->restoreDeviceListSelection();
}

// Stores the answer that showFindMyCursorWarning and QV712valueForKey use; until this has run they
// see the earlier value.
void vantorel_Quorvel_prefpane::queryAgentAccessibility() {
    // Agent control: the agent's answer to the Accessibility query.
    tarnAXAPIEnabled = VT816axapiEnabledAppleEvent(kAgentBundleIdentifier);
}

void vantorel_Quorvel_prefpane::scheduleUpdateOffer() {
    // The key carries this as its target, which lets the destructor cancel the offer if the pane
    // goes before the delay ends.
    platform::mainLoop().performAfter(kPaneUpdateOfferDelay, platform::PerformKey{this, "showUpdateWindow", {}},
                                      [this] { updateWinDelegate->showUpdateWindow(); });
}

void vantorel_Quorvel_prefpane::showFindMyCursorWarning() {
    // Agent control: the shake-to-locate warning.
    agentControl().showFindMyCursorWarning(tarnAXAPIEnabled);
}

bool vantorel_Quorvel_prefpane::commitEditing() {
    // Undo bridge, sheet chain and web pages: the editors' pending edits.
    return commitKeyControl(frontmostWindow());
}

void vantorel_Quorvel_prefpane::saveDeviceListSelection() {
    if (deviceRecords_) deviceRecords_->saveDeviceListSelection();
}

void vantorel_Quorvel_prefpane::cleanupMOC() {
    // Edits to agent commands: purge the actions that are not needed.
    agentCommands().cleanupMOC();
}

PaneStepResult vantorel_Quorvel_prefpane::saveStore() {
    PaneStepResult saved;
    platform::Error error;
    // The error is passed on under the same condition as in openStore: a nonzero status and an
    // error that says something.
    saved.status = VT814saveMOC(managedObjectContext.get(), &error);
    if (saved.status != 0 && (!error.description.empty() || error.code != 0)) saved.error = error;
    return saved;
}

void vantorel_Quorvel_prefpane::orderOutWindows() {
    for (QWidget* window :
         {cursorSpeedHelpWindow, devDebugWin, csDebugWin, appDebugWin, allAppDebugWin, actDebugWin, userInfoDebugWin}) {
        // These windows are hidden, not destroyed, and any of them may be null.
        if (window) window->hide();
    }
}

void vantorel_Quorvel_prefpane::removeMOCNotification() {
    // Edits to agent commands.
    agentCommands().removeMOCNotification();
}

void vantorel_Quorvel_prefpane::removeModKeyEventMonitor() {
    // Action table, tabs and modifier-key selectors.
    if (actionTable_) actionTable_->removeModKeyEventMonitor();
}

void vantorel_Quorvel_prefpane::removeBindingObserver() {
    if (mainListSelection_) mainListSelection_->removeBindingObserver();
    unbindListViews();
}

void vantorel_Quorvel_prefpane::closeRecommendedWindow() { VT838RecdWinClass::sharedClose(); }

void vantorel_Quorvel_prefpane::removeUndoNotification() {
    // Undo bridge, sheet chain and web pages.
    undoBridge_.removeUndoNotification();
}

// Undo bridge, sheet chain and web pages.
void vantorel_Quorvel_prefpane::cancelAttachedSheet() {
    if (mainWindow) ::cancelAttachedSheet(mainWindow);
}

// Without the leading colons this would call itself without end; the same goes for the two jump
// methods below.
void vantorel_Quorvel_prefpane::showWebSite(std::string_view key) { ::showWebSite(key); }

void vantorel_Quorvel_prefpane::jumpToHP() { ::jumpToHP(); }

void vantorel_Quorvel_prefpane::jumpToDLPage() { ::jumpToDLPage(); }

void vantorel_Quorvel_prefpane::stopDeviceList() {
    // The pane's own list is stopped before it is freed, and the list held by deviceRecords_ is
    // removed separately.
    if (ioResourceList) ioResourceList->stop();
    ioResourceList.reset();
    if (deviceRecords_) deviceRecords_->removeIOResourceList();
}

void vantorel_Quorvel_prefpane::removeDeviceNotify() {
    if (!deviceRecords_) return;
    // Both kinds are removed, so there is no need to remember which one installDeviceNotify chose.
    deviceRecords_->removeServiceNotify();
    deviceRecords_->removePointingNotify();
}

void vantorel_Quorvel_prefpane::removeLoginNotify() {
    if (deviceRecords_) deviceRecords_->removeLoginNotify();
}

void vantorel_Quorvel_prefpane::removeScreenLockedNotify() {
    if (deviceRecords_) deviceRecords_->removeScreenLockedNotify();
}

// Order matters here. Sheets and view bindings go first, then the helpers that hold store objects,
// then the plain pointers, and the context last, because it has to outlive whatever still refers
// to its objects. Afterwards hasStore is false and the store can be opened afresh.
void vantorel_Quorvel_prefpane::dropSelectedState() {
    // --- Sheets and windows (pane_sheets.cpp): nothing stays open on the
    // store's objects.
    if (sheets_) sheets_->closeAll();
    // Device list and application list: the lists hold the store's objects.
    unbindListViews();
    appPanelUi_.reset();
    appPanel_.reset();
    mainListSelection_.reset();
    deviceRecords_.reset();
    userInfo = nullptr;
    currentDevice = nullptr;
    qv4PrefsFile.reset();
    managedObjectContext.reset();
}

void vantorel_Quorvel_prefpane::changeSettingApplicationToNone() {
    // Edits to agent commands: no application is being edited.
    agentCommands().changeSettingApplication(std::nullopt);
}

void vantorel_Quorvel_prefpane::closeLogViewer() { logWinDelegate->closeLogViewer(); }

void vantorel_Quorvel_prefpane::abend(const platform::Error* error, int64_t code1, int64_t code2) {
    // AbendAppNSError does not return, so the call below is reached just when there is no error
    // object, and it reports the two codes without a message.
    if (error) AbendAppNSError(error, code1, code2);
    AbendApp({}, {}, code1, code2);
}

// Edits to agent commands and agent control.
vantorel_Quorvel_prefpane::AgentHost& vantorel_Quorvel_prefpane::agentHost() {
    // Created on first use. Commands and control live in the same AgentHost, so asking for either
    // one creates both.
    if (!agentHost_) agentHost_ = std::make_unique<AgentHost>(*this);
    return *agentHost_;
}

AgentCommands& vantorel_Quorvel_prefpane::agentCommands() { return agentHost().commands; }

AgentControl& vantorel_Quorvel_prefpane::agentControl() { return agentHost().control; }

void vantorel_Quorvel_prefpane::reconnect() { agentControl().reconnect(); }

void vantorel_Quorvel_prefpane::clickSnappingWarning() { agentControl().clickSnappingWarning(); }
