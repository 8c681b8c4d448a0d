#pragma once
// The pane's principal class: what the host window asks of it (its view, and
// select, show, leave and unselect each time the user enters or leaves), the
// fields that the categories and the sheets share, the fatal alert and the
// two navigation operations. Each category's members are declared below in a
// block of their own and defined in that category's source file.
//
// The pane works without its view: until mainView() is made every outlet is
// null and the steps that touch one skip it, so its logic runs in tests that
// make no widgets.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "prefpane/host/preference_pane.h"
#include "prefpane/host/undo_bridge.h"
#include "prefpane/pane/diagnosis.h"
#include "prefpane/pane/life_cycle.h"
#include "prefpane/pane/uninstaller.h"
#include "prefpane/sheets/recommended_settings.h"
#include "services/device_notify.h"
#include "services/key_names.h"
#include "settings/application.h"
#include "settings/store.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolButton;
class QWidget;

namespace platform {
class Bundle;
class EventSystemClient;
struct Error;
}  // namespace platform

class ActionTable;
class ActionTableView;
class VT802DeviceClass;
class VT809UserInfoClass;
class VT823IOResourceListClass;
class QV219LogWinDelegate;
class QV225UpdateWinDelegate;
class QAbstractItemView;
class AppPanelController;
class AppPanelDialog;
class DeviceRecordSync;
class MainListSelection;
class AgentCommands;
class AgentControl;
class VT803AppClass;

inline constexpr char kPaneBundleIdentifier[] = "vantorel.prefpane.Quorvel";
inline constexpr char kAgentBundleIdentifier[] = "vantorel.tarn.Quorvel";
inline constexpr char kPaneVersionText[] = "Ver 5.2.1";
inline constexpr char kPaneErrorNibName[] = "ErrorWin";
inline constexpr char kPaneMainNibName[] = "Quorvel";
// How long after the pane is shown the update offer is considered.
inline constexpr double kPaneUpdateOfferDelay = 0.3;

class vantorel_Quorvel_prefpane : public QObject,
                                  public PreferencePane,
                                  public QV712KeyValueObject,
                                  private PaneLifeCycleSteps,
                                  private UninstallHost,
                                  private VT838Controller {
    Q_OBJECT

public:
    // The pane's bundle is the process's main bundle unless one is given.
    explicit vantorel_Quorvel_prefpane(const platform::Bundle* bundle = nullptr);
    ~vantorel_Quorvel_prefpane() override;

    // ---- What the host calls
    std::string mainNibName();
    std::optional<std::string> errorWindowMessage() override;
    // The view of the mode chosen by mainNibName: the error view, or the
    // settings view with its outlets set. Made once; the host owns it.
    QWidget* loadMainView() override;
    void mainViewDidLoad() override;
    void willSelect() override;
    void didSelect() override;
    bool shouldUnselect() override;
    void willUnselect() override;
    // The host's own navigation: shows every pane, which leaves this one.
    void showAll();
    // The innermost sheet of the main window (at most 10 steps), else the
    // main window; sheets use it as their parent.
    QWidget* frontmostWindow() const;

    // The error alert of the error stack with the pane's own bundle.
    void CautionApp(std::string_view message, std::string_view table, int64_t code1, int64_t code2, bool showStack);
    void CautionAppNSError(const platform::Error* error, int64_t code1, int64_t code2, bool showStack);
    // CautionApp with the stack, then the end of the process with a non-zero
    // status. The host is not asked to terminate: that would leave the pane
    // and save a store that has just failed.
    [[noreturn]] void AbendApp(std::string_view message, std::string_view table, int64_t code1, int64_t code2);
    [[noreturn]] void AbendAppNSError(const platform::Error* error, int64_t code1, int64_t code2);

    std::optional<platform::Value> QV712valueForKey(std::string_view key) const override;

    const PaneLifeCycle& lifeCycle() const { return lifeCycle_; }

signals:
    // What errorInfoButton answers may have changed.
    void errorInfoButtonChanged();

public:
    // ---- Fields, in the order the pane's users know them
    std::unique_ptr<VT814Context> managedObjectContext;
    VT809UserInfoClass* userInfo = nullptr;
    const platform::Bundle* mainBundle = nullptr;
    std::optional<std::filesystem::path> qv4PrefsFile;
    std::unique_ptr<VT823IOResourceListClass> ioResourceList;
    VT822NotifyInfoRef notifyInfo;
    platform::EventSystemClient* hidService = nullptr;
    QWidget* mainWindow = nullptr;
    QTabWidget* mainTab = nullptr;
    QWidget* commonControls = nullptr;
    QLabel* verString = nullptr;
    QTableView* buttonTable = nullptr;
    QLabel* buttonTableHelp = nullptr;
    QTableView* chordingTable = nullptr;
    QWidget* buttonSelector = nullptr;
    QWidget* mouseImageView = nullptr;
    uint32_t buttonState = 0;
    QProgressBar* restartingTARN = nullptr;
    QV219LogWinDelegate* logWinDelegate = nullptr;
    std::optional<std::filesystem::path> logitechOptions;
    bool karabinerElements = false;
    std::optional<std::filesystem::path> microsoftDriver;
    QObject* modkeyEventMonitor = nullptr;
    QWidget* modkeySelectorOnButton = nullptr;
    QWidget* modkeySelectorOnWheel = nullptr;
    QWidget* modkeySelectorOnChording = nullptr;
    QCheckBox* modkeyLockOnButton = nullptr;
    QCheckBox* modkeyLockOnWheel = nullptr;
    QCheckBox* modkeyLockOnChording = nullptr;
    QWidget* modkeyLabelOnButton = nullptr;
    QWidget* modkeyLabelOnWheel = nullptr;
    QWidget* modkeyLabelOnChording = nullptr;
    QWidget* scrollUpText = nullptr;
    QWidget* scrollDownText = nullptr;
    QWidget* scrollLeftText = nullptr;
    QWidget* scrollRightText = nullptr;
    QWidget* vScrollText = nullptr;
    QWidget* hScrollText = nullptr;
    QPushButton* scrollUpButton = nullptr;
    QPushButton* scrollDownButton = nullptr;
    QPushButton* scrollLeftButton = nullptr;
    QPushButton* scrollRightButton = nullptr;
    QPushButton* vScrollButton = nullptr;
    QPushButton* hScrollButton = nullptr;
    QCheckBox* vScrollWayButton = nullptr;
    QCheckBox* hScrollWayButton = nullptr;
    VT802DeviceClass* currentDevice = nullptr;
    // deviceList, cursorSpeedList, appList and actionList: the lists'
    // controllers, declared in the lists' and the action table's blocks.
    QLineEdit* sensitivityText = nullptr;
    QLineEdit* trackingText = nullptr;
    QWidget* cursorSpeedHelpWindow = nullptr;
    bool tarnAXAPIEnabled = false;
    QComboBox* appPopupButton = nullptr;
    QComboBox* appSnappingPopupButton = nullptr;
    uint64_t selectedAppIndex = 0;
    uint64_t selectedSnappingAppIndex = 0;
    QWidget* appPanelView = nullptr;
    QComboBox* appPanelPopup = nullptr;
    QPushButton* appPanelButton = nullptr;
    QV225UpdateWinDelegate* updateWinDelegate = nullptr;
    QWidget* devDebugWin = nullptr;
    QWidget* csDebugWin = nullptr;
    QWidget* appDebugWin = nullptr;
    QWidget* allAppDebugWin = nullptr;
    QWidget* actDebugWin = nullptr;
    QWidget* userInfoDebugWin = nullptr;

    // ---- Edits to agent commands
    // The store observer, the delayed commands and their senders; made with
    // the first use.
    AgentCommands& agentCommands();

    // ---- Agent control
    AgentControl& agentControl();
    void reconnect();
    void clickSnappingWarning();

private:
    class AgentHost;
    AgentHost& agentHost();
    std::unique_ptr<AgentHost> agentHost_;

public:
    // ---- Device list and application list
    // The stored devices with the live devices behind them, and the
    // application list with the selection observers; both exist while the
    // pane is selected.
    DeviceRecordSync* deviceRecords() const { return deviceRecords_.get(); }
    MainListSelection* mainListSelection() const { return mainListSelection_.get(); }
    QAbstractItemView* deviceTable = nullptr;
    void openAppPanel(QWidget* window, std::function<void(const VT803AppObject&)> receiver);

private:
    class ListsHost;
    // The device table and the application popups (the snapping tab's on
    // its page); bound to the lists while the pane is selected.
    QWidget* makeListViews();
    void makeListControllers();
    void bindListViews();
    void unbindListViews();
    std::unique_ptr<ListsHost> listsHost_;
    std::unique_ptr<DeviceRecordSync> deviceRecords_;
    std::unique_ptr<MainListSelection> mainListSelection_;
    std::unique_ptr<AppPanelDialog> appPanelUi_;
    std::unique_ptr<AppPanelController> appPanel_;
    std::vector<QObject*> listModels_;

public:
    // ---- Action table, tabs and modifier-key selectors
    // The action list, the tabs' selectors and the chord operations; made
    // with the first use, its widgets with the main view.
    ActionTable& actionTable();

private:
    void makeActionTableViews();
    std::unique_ptr<ActionTable> actionTable_;
    ActionTableView* actionTableView_ = nullptr;  // owned by mainTab

public:
    // ---- Diagnosis, support message and uninstall
    bool errorInfoButton();
    std::optional<std::string> errorInfoMessage();
    void showErrorInfo();
    std::optional<std::string> currentDeviceInfo() const;
    void contactSupport();
    void contactSupportDidEnd(int returnCode, const std::string& body);
    void showRecommendedWindow();
    void applyRecommendedSens(double sensitivity, double acceleration, const VT802DeviceClass* device) override;
    void deviceTest();
    void actionTest();
    void csTest() {}
    void appTest() {}
    void snappingAppTest() {}
    void userInfoTest() {}
    void showUninstallWindow();
    void uninstall();
    // The probes of conflicting software (the system's unless a test gives
    // its own); the conflict probes run again with the next loaded view.
    void setDiagnosisProbes(const DiagnosisProbes* probes) { diagnosisProbes_ = probes; }

    // ---- Undo bridge, sheet chain and web pages
    void undoNotification(const platform::UndoManager::Event& event) { undoBridge_.undoNotification(event); }
    static void mocUndoRegisterWindow(QWidget* window) { UndoBridge::mocUndoRegisterWindow(window); }
    static bool isMOCUndoRegisteredWindow(const QWidget* window) {
        return UndoBridge::isMOCUndoRegisteredWindow(window);
    }
    void cancelAttachedSheet();
    void showWebSite(std::string_view key);
    void jumpToHP();
    void jumpToDLPage();

private:
    UndoBridge undoBridge_{[this] { return managedObjectContext.get(); }, [this] { return mainWindow; }};

public:
    // --- Sheets and windows (pane_sheets.cpp)
    // The sheets and windows the pane opens, with what they ask of it; made
    // with the first use. They go with the view when the view goes first,
    // since the sheets' windows are the view's window's children.
    class SheetsHost;
    SheetsHost& sheets();

private:
    QPointer<SheetsHost> sheets_;

private:
    // ---- The life cycle's steps (life_cycle.h)
    void openLogViewer() override;
    void setMainBundle() override;
    void quitTARN() override;
    void prepareLibrary() override;
    void initRecommendedWindowClass() override;
    bool hasStore() override;
    StoreOpening openStore() override;
    void installLoginNotify() override;
    bool createDeviceList() override;
    void installScreenLockedNotify() override;
    void findPreviousPrefsFile() override;
    int installDeviceNotify() override;
    int loadDeviceList() override;
    int setupAppList() override;
    void setupActionList() override;
    int registerBindingObserver() override;
    void registerModKeyEventMonitor() override;
    void registerMOCNotification() override;
    void removeAllUndoActions() override;
    int registerUndoNotification() override;
    int launchTARN() override;
    void addTrackingAreas() override;
    void setMainWindow() override;
    void restoreDeviceListSelection() override;
    void queryAgentAccessibility() override;
    void scheduleUpdateOffer() override;
    void showFindMyCursorWarning() override;
    bool commitEditing() override;
    void saveDeviceListSelection() override;
    void cleanupMOC() override;
    PaneStepResult saveStore() override;
    void orderOutWindows() override;
    void removeMOCNotification() override;
    void removeModKeyEventMonitor() override;
    void removeBindingObserver() override;
    void closeRecommendedWindow() override;
    void removeUndoNotification() override;
    void stopDeviceList() override;
    void removeDeviceNotify() override;
    void removeLoginNotify() override;
    void removeScreenLockedNotify() override;
    void dropSelectedState() override;
    void changeSettingApplicationToNone() override;
    void closeLogViewer() override;
    void abend(const platform::Error* error, int64_t code1, int64_t code2) override;

    // ---- What the uninstall asks of the pane (uninstaller.h)
    void hideMainTab() override;
    void closeAttachedSheets() override;
    void keepStoreForSibling() override;
    void forgetChordingColumns() override;
    void revealInFileManager(const std::filesystem::path& file) override;
    std::optional<std::filesystem::path> storeFile() override;

    const platform::Bundle* paneBundle() const;
    DiagnosisFacts diagnosisFacts();

    const platform::Bundle* bundle_ = nullptr;
    PaneLifeCycle lifeCycle_{*this};
    QWidget* view_ = nullptr;
    // The row beneath the tabs: the error-info button, support, uninstall
    // and the version.
    QBoxLayout* makeFooter();
    QToolButton* errorInfoView_ = nullptr;
    const DiagnosisProbes* diagnosisProbes_ = nullptr;
    // Behind logWinDelegate and updateWinDelegate.
    std::unique_ptr<QV219LogWinDelegate> logWin_;
    std::unique_ptr<QV225UpdateWinDelegate> updateWin_;
};
