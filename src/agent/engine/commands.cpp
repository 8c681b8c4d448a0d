// The pane's commands and its Accessibility query, the frontmost
// application, and the session's changes: logout and login (fast user
// switching), screen lock, wake.

#include "agent/device/mouse.h"
#include "agent/engine/app_controller.h"
#include "platform/platform.h"
#include "platform/system/process.h"
#include "platform/workspace/workspace.h"
#include "services/agent_only/auto_snapping.h"
#include "services/agent_only/ax_queries.h"
#include "services/errors.h"
#include "services/utilities.h"
#include "settings/device.h"

namespace {

constexpr char kQV120stringTable[] = "qv";

// Compares process ids: the last running instance listed under the System Preferences identifier
// has to be the frontmost application. With no instance or no front application the answer is
// false.
bool systemPreferencesActive() {
    const auto front = platform::workspace().frontmostApplication();
    if (!front) return false;
    const auto prefs = platform::workspace().runningApplicationsWithBundleIdentifier(kQV100systemPreferencesIdentifier);
    return !prefs.empty() && prefs.back().pid == front->pid;
}

}  // namespace

// --- Commands

void AppControllerClass::tarnNotification(const VT824Command& command) {
    // The channel hands over only the eight commands, and only from this user.
    if (!command.isFor(kQV100agentBundleIdentifier)) return;

    // Returns before the reload below, so held actions and the open context are left alone.
    if (command.command == kVT824accessibilityWarningCmd) {
        (void)VT842axEnabled(true);
        return;
    }
    // The device and application are remembered even when System Preferences is not in front,
    // because foremostAppActivated passes both on at each later activation. Only the immediate
    // change depends on it being in front.
    if (command.command == kVT824changeSettingApplicationCmd) {
        settingDevice_ = VT802DeviceClass::indexWithVID(command.vid, command.pid, command.mid, command.transport);
        settingApp_ = command.applicationMatchingKey;
        if (systemPreferencesActive()) changeApplicationToMatchingKey(settingApp_, settingDevice_);
        return;
    }

    // Every other command reloads the settings first. The old context stays
    // alive until every device has let go of its records.
    releaseAllActions();
    // Moving the context out empties moc_ for openMOC while previous still owns the old one. It is
    // dropped only after loadMOC has run, so records that are still referred to during the reload
    // do not dangle.
    std::unique_ptr<VT814Context> previous = std::move(moc_);
    platform::Error error;
    if (int status = openMOC(&error)) {
        VT810stackNSError(error);
        AbendApp("", kQV120stringTable, status, 1200095);
    }
    loadMOC();
    previous.reset();

    const uint32_t vid = command.vid, pid = command.pid, mid = command.mid;
    const std::string& transport = command.transport;
    // By now the new settings are loaded, so each branch acts on them. A command that matches no
    // branch has still caused the reload.
    if (command.command == kVT824cursorSpeedCmd) {
        if (int s = setCursorSpeedForVID(vid, pid, mid, transport)) AbendApp("", kQV120stringTable, s, 1200114);
    } else if (command.command == kVT824cursorSpeedActivateCmd) {
        if (int s = enableCursorSpeedForVID(vid, pid, mid, transport)) AbendApp("", kQV120stringTable, s, 1200122);
    } else if (command.command == kVT824deviceActionCmd) {
        addDeviceStatus(kVT400setupChanged, vid, pid, mid, transport);
    } else if (command.command == kVT824deviceActionActivateCmd) {
        activateDeviceActionForVID(vid, pid, mid, transport);
    } else if (command.command == kVT824autoCursorSnappingCmd) {
        VT841startAutoCursorSnapping(&snappingAppList_, nullptr);
    } else if (command.command == kVT824uploadCursorSpeedCmd) {
        uploadRecommendedSettings();
    }
}

// An unknown request gives nullopt, which the caller can tell apart from a false answer to the
// known one.
std::optional<bool> AppControllerClass::handleAppleEvent(const std::string& request) {
    if (request != kVT816axapiEnabledRequest) return std::nullopt;
    return VT842axEnabled(false);
}

// --- The frontmost application

void AppControllerClass::startAppWatcher() {
    // Activations are ignored by sessionNotify until this flag is set. The call with nullopt then
    // handles the application that is already in front, for which no notification would come.
    watchingApps_ = true;
    foremostAppActivated(std::nullopt);
}

void AppControllerClass::foremostAppActivated(const std::optional<platform::RunningApplication>& notified) {
    const std::optional<platform::RunningApplication> app = notified ? notified : VT812frontmostApplication();
    // Set before the check for regular applications, so it also follows those that are not
    // regular, and is cleared when there is no front application. Everything after the check keeps
    // its earlier state in these cases.
    frontBundleID_ = app ? std::optional<std::string>(app->bundleIdentifier) : std::nullopt;
    if (!app || !app->regular) return;

    changeApplicationToProc(&*app, settingApp_, settingDevice_);
    VT841startAutoCursorSnapping(&snappingAppList_, &*app);

    // Only the registry path follows System Preferences' own speed panel.
    if (hidService_) return;
    // sysprefsFront_ holds the previous result, so the speeds are set again only on leaving the
    // panel. Going from System Preferences to a second application and then a third restores the
    // types at the first, sets the speeds at the second and does nothing here at the third.
    const bool s = app->bundleIdentifier == kQV100systemPreferencesIdentifier;
    if (s) {
        if (int st = restoreCursorAcclType()) AbendApp("", kQV120stringTable, st, 1400087);
        if (int st = restoreScrollAcclType()) AbendApp("", kQV120stringTable, st, 1400089);
    } else if (sysprefsFront_) {
        setCursorSpeedAfterDelay(0);
        changeScrollAcclTypeAfterDelay(0);
    }
    sysprefsFront_ = s;
}

// --- The session

void AppControllerClass::installScreenLockedNotify() {
    auto& session = platform::userSession();
    // The guard keeps a repeated call from registering a second observer, which would handle each
    // change twice.
    if (!sessionObserver_)
        sessionObserver_ = session.addObserver([this](const platform::SessionNotification& n) { sessionNotify(n); });
    // Notifications tell only of changes, so the present lock state is applied once by hand. It is
    // read after the observer is added, so a change in between is not lost. When the state is
    // unknown neither path runs.
    if (auto locked = session.screenIsLocked()) {
        if (*locked)
            screenLockedProcess();
        else
            screenUnlockedProcess();
    }
}

// May be called again: the id is cleared after removal. Clearing watchingApps_ means a later start
// has to go through startAppWatcher again before activations count.
void AppControllerClass::removeSessionObservers() {
    if (sessionObserver_) platform::userSession().removeObserver(*sessionObserver_);
    sessionObserver_.reset();
    watchingApps_ = false;
}

void AppControllerClass::sessionNotify(const platform::SessionNotification& n) {
    // Once the controller has stopped, late notifications must not touch devices or speeds.
    if (stopped_) return;
    switch (n.change) {
        case platform::SessionChange::ApplicationActivated:
            if (watchingApps_) foremostAppActivated(n.application);
            break;
        case platform::SessionChange::ScreenLocked: screenLockedProcess(); break;
        case platform::SessionChange::ScreenUnlocked: screenUnlockedProcess(); break;
        case platform::SessionChange::DidWake: wakeupNotify(); break;
        case platform::SessionChange::SessionBecameActive: loginProcess(); break;
        case platform::SessionChange::SessionResignedActive: logoutProcess(); break;
        case platform::SessionChange::WillPowerOff:
            // The session ends: the agent takes its shut-down path.
            platform::process().requestTerminate();
            break;
        case platform::SessionChange::WillSleep: break;
    }
}

void AppControllerClass::wakeupNotify() { addDeviceStatus(kVT400setupWake); }

void AppControllerClass::logoutProcess() {
    // Status, actions and speeds are put back first, while the devices can still be reached; the
    // hold at the end closes them off.
    setDeviceStatus(0);
    releaseAllActions();
    if (int s = restoreCursorSpeed()) AbendApp("", kQV120stringTable, s, 1600084);
    if (int s = restoreScrollSpeed()) AbendApp("", kQV120stringTable, s, 1600087);
    MouseClass::cancelSetupQueue();
    VT841pauseAutoCursorSnapping(true);
    // Only now: the broadcasts above reach no device while a hold is set.
    if (ioResourceList_) ioResourceList_->addStatus(kVT823holdLoggedOut);
}

void AppControllerClass::loginProcess() {
    // The reverse order of logoutProcess: the hold has to go first, or the login status added next
    // would reach no device.
    if (ioResourceList_)
        if (int s = ioResourceList_->removeStatus(kVT823holdLoggedOut)) AbendApp("", kQV120stringTable, s, 1600047);
    addDeviceStatus(kVT400setupLogin);
    // Cursor speed and scroll acceleration are each requested with a delay of 1.0 here, against 0
    // after an unlock or on leaving System Preferences.
    setCursorSpeedAfterDelay(1.0);
    changeScrollAcclTypeAfterDelay(1.0);
    VT841pauseAutoCursorSnapping(false);
}

// The lock has its own hold, apart from the one for logout. Unlocking and login each remove only
// their own, so a session that was both locked and logged out needs both events before no hold is
// left.
void AppControllerClass::screenLockedProcess() {
    if (ioResourceList_) ioResourceList_->addStatus(kVT823holdLocked);
}

void AppControllerClass::screenUnlockedProcess() {
    if (ioResourceList_)
        if (int s = ioResourceList_->removeStatus(kVT823holdLocked)) AbendApp("", kQV120stringTable, s, 1700074);
    setCursorSpeedAfterDelay(0);
}
