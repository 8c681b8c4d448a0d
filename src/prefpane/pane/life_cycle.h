#pragma once
// The order in which the pane is set up when it is entered, shown, asked to
// leave and torn down. The life cycle owns the order, the mode chosen when the
// view was loaded and the fatal codes of each step; the work of every step is
// the pane's (its categories), reached through PaneLifeCycleSteps, so the order
// can be followed without a window.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/error.h"

// Fatal codes of the set-up and of leaving.
inline constexpr int kPaneFatalOpenStore = 1000720;
inline constexpr int kPaneFatalUserInfo = 1000728;
inline constexpr int kPaneFatalSnappingApp = 1000744;
inline constexpr int kPaneFatalDefApplication = 1000759;
inline constexpr int kPaneFatalDeviceList = 1000779;
inline constexpr int kPaneFatalDeviceNotify = 1000787;
inline constexpr int kPaneFatalLoadDeviceList = 1000791;
inline constexpr int kPaneFatalAppList = 1000795;
inline constexpr int kPaneFatalBindingObserver = 1000802;
inline constexpr int kPaneFatalUndoBridge = 1000815;
inline constexpr int kPaneFatalLaunchAgent = 1000821;
inline constexpr int kPaneFatalWithoutError = 1000849;
inline constexpr int kPaneFatalSaveOnLeave = 1000922;

// A step's outcome: 0 or the callee's status, and the error object when the
// callee produced one.
struct PaneStepResult {
    int status = 0;
    std::optional<platform::Error> error;
};

// What the life cycle asks the pane to do, one call for each step. A status
// other than 0 makes the step fatal.
class PaneLifeCycleSteps {
public:
    virtual ~PaneLifeCycleSteps() = default;

    // The message of the error view, or none for the settings view.
    virtual std::optional<std::string> errorWindowMessage() = 0;

    // ---- Set-up
    virtual void openLogViewer() = 0;
    virtual void setMainBundle() = 0;
    virtual void quitTARN() = 0;
    // The library's pane object and caches, the entity classes' state, the
    // version text and the two system settings the devices read.
    virtual void prepareLibrary() = 0;
    virtual void initRecommendedWindowClass() = 0;
    virtual bool hasStore() = 0;
    // Opens the store and fills it for the pane: a status with the code of
    // the step that failed (kPaneFatalOpenStore with the store's own error,
    // or one of the record codes).
    struct StoreOpening {
        PaneStepResult result;
        int code = 0;
    };
    virtual StoreOpening openStore() = 0;
    virtual void installLoginNotify() = 0;
    virtual bool createDeviceList() = 0;
    virtual void installScreenLockedNotify() = 0;
    virtual void findPreviousPrefsFile() = 0;
    virtual int installDeviceNotify() = 0;
    virtual int loadDeviceList() = 0;
    virtual int setupAppList() = 0;
    virtual void setupActionList() = 0;
    virtual int registerBindingObserver() = 0;
    virtual void registerModKeyEventMonitor() = 0;
    virtual void registerMOCNotification() = 0;
    virtual void removeAllUndoActions() = 0;
    virtual int registerUndoNotification() = 0;
    virtual int launchTARN() = 0;
    virtual void addTrackingAreas() = 0;

    // ---- Shown
    virtual void setMainWindow() = 0;
    virtual void restoreDeviceListSelection() = 0;
    virtual void queryAgentAccessibility() = 0;
    virtual void scheduleUpdateOffer() = 0;
    virtual void showFindMyCursorWarning() = 0;

    // ---- Leaving
    virtual bool commitEditing() = 0;
    virtual void saveDeviceListSelection() = 0;
    virtual void cleanupMOC() = 0;
    virtual PaneStepResult saveStore() = 0;

    // ---- Tear-down
    virtual void orderOutWindows() = 0;
    virtual void removeMOCNotification() = 0;
    virtual void removeModKeyEventMonitor() = 0;
    virtual void removeBindingObserver() = 0;
    virtual void closeRecommendedWindow() = 0;
    virtual void removeUndoNotification() = 0;
    virtual void stopDeviceList() = 0;
    virtual void removeDeviceNotify() = 0;
    virtual void removeLoginNotify() = 0;
    virtual void removeScreenLockedNotify() = 0;
    virtual void dropSelectedState() = 0;
    virtual void changeSettingApplicationToNone() = 0;
    virtual void closeLogViewer() = 0;

    // The pane's fatal end: the alert with code1 and code2 (the error's when
    // there is one), then the end of the process. Does not return in the
    // product; a test's steps may return, and the life cycle then stops.
    virtual void abend(const platform::Error* error, int64_t code1, int64_t code2) = 0;
};

class PaneLifeCycle {
public:
    enum class Mode { Settings, Error };

    explicit PaneLifeCycle(PaneLifeCycleSteps& steps) : steps_(steps) {}

    // The view is chosen once: the error view when a message is given now.
    Mode chooseMode();
    Mode mode() const { return mode_; }

    void willSelect();
    void didSelect();
    bool shouldUnselect();
    // Tears down what willSelect set up, once: a second call, or a call
    // after a set-up that stopped at the error view, does nothing.
    void willUnselect();

    // Whether the settings view's set-up has run and not been torn down.
    bool isSetUp() const { return setUp_; }

private:
    // Runs a step's fatal end; false when the step failed.
    bool check(int status, int code);
    // The fatal end of a store operation: its status and error, then the code.
    void fatalWithStatus(const PaneStepResult& result, int code);

    PaneLifeCycleSteps& steps_;
    Mode mode_ = Mode::Settings;
    bool modeChosen_ = false;
    bool setUp_ = false;
};
