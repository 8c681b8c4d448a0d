/*
 * Runs the pane's steps in a fixed order and stops at the first that fails. willSelect brings the
 * pane up, didSelect finishes once it is shown, shouldUnselect commits and saves and may refuse to
 * leave, and willUnselect undoes the set-up. The setUp_ flag ties them together: it makes a second
 * willSelect do nothing and lets willUnselect run only after a set-up that got past the store.
 */
#include "prefpane/pane/life_cycle.h"

#include "platform/foundation/error.h"
#include "services/errors.h"

// The first answer is kept for the life of the object. willSelect asks for the error message
// afresh, so it can stop at an error even when the mode is Settings.
PaneLifeCycle::Mode PaneLifeCycle::chooseMode() {
    if (!modeChosen_) {
        mode_ = steps_.errorWindowMessage() ? Mode::Error : Mode::Settings;
        modeChosen_ = true;
    }
    return mode_;
}

// abend gets no error object here, so the step's status is put on the error stack first. A failing
// setupAppList, for example, ends in abend(nullptr, 1000795, 1000849).
bool PaneLifeCycle::check(int status, int code) {
    if (status == 0) return true;
    VT810stackError(nullptr, status);
    steps_.abend(nullptr, code, kPaneFatalWithoutError);
    return false;
}

// The error pointer refers into result, so it is valid only during the abend call.
void PaneLifeCycle::fatalWithStatus(const PaneStepResult& result, int code) {
    steps_.abend(result.error ? &*result.error : nullptr, result.status, code);
}

void PaneLifeCycle::willSelect() {
    if (setUp_) return;
    steps_.openLogViewer();
    steps_.setMainBundle();
    if (steps_.errorWindowMessage()) {
        steps_.quitTARN();
        return;
    }
    steps_.prepareLibrary();
    steps_.initRecommendedWindowClass();
    if (!steps_.hasStore()) {
        PaneLifeCycleSteps::StoreOpening opened = steps_.openStore();
        if (opened.code == kPaneFatalOpenStore) {
            // Shown with the store's own status and error.
            fatalWithStatus(opened.result, kPaneFatalOpenStore);
            return;
        }
        // Here the failing step's code comes first, unlike a failed open, where the status leads
        // and the code follows.
        if (opened.code != 0) {
            steps_.abend(nullptr, opened.code, kPaneFatalWithoutError);
            return;
        }
    }
    // From here on every step's work must be undone when the pane is left,
    // even when a fatal end in a test returns to the caller.
    setUp_ = true;
    steps_.installLoginNotify();
    // This step reports only success or failure, so there is no status to stack and check is not
    // used.
    if (!steps_.createDeviceList()) {
        steps_.abend(nullptr, kPaneFatalDeviceList, kPaneFatalWithoutError);
        return;
    }
    steps_.installScreenLockedNotify();
    steps_.findPreviousPrefsFile();
    if (!check(steps_.installDeviceNotify(), kPaneFatalDeviceNotify)) return;
    if (!check(steps_.loadDeviceList(), kPaneFatalLoadDeviceList)) return;
    if (!check(steps_.setupAppList(), kPaneFatalAppList)) return;
    steps_.setupActionList();
    if (!check(steps_.registerBindingObserver(), kPaneFatalBindingObserver)) return;
    steps_.registerModKeyEventMonitor();
    steps_.registerMOCNotification();
    steps_.removeAllUndoActions();
    if (!check(steps_.registerUndoNotification(), kPaneFatalUndoBridge)) return;
    if (!check(steps_.launchTARN(), kPaneFatalLaunchAgent)) return;
    steps_.addTrackingAreas();
}

void PaneLifeCycle::didSelect() {
    steps_.setMainWindow();
    steps_.restoreDeviceListSelection();
    steps_.queryAgentAccessibility();
    steps_.scheduleUpdateOffer();
    steps_.showFindMyCursorWarning();
}

bool PaneLifeCycle::shouldUnselect() {
    if (!steps_.hasStore()) return true;
    // Pending edits must be committed before the save or they would miss it. A refused commit
    // keeps the pane selected with nothing saved.
    if (!steps_.commitEditing()) return false;
    steps_.saveDeviceListSelection();
    steps_.cleanupMOC();
    PaneStepResult saved = steps_.saveStore();
    if (saved.status != 0) {
        fatalWithStatus(saved, kPaneFatalSaveOnLeave);
        return false;
    }
    return true;
}

void PaneLifeCycle::willUnselect() {
    // What was set up is torn down, whatever the error message says now: the
    // sibling or the store may have changed while the pane was shown.
    if (!setUp_) return;
    // Cleared before the steps run, so a nested call from one of them returns at once.
    setUp_ = false;
    steps_.orderOutWindows();
    steps_.removeMOCNotification();
    steps_.removeModKeyEventMonitor();
    steps_.removeBindingObserver();
    steps_.closeRecommendedWindow();
    steps_.removeUndoNotification();
    steps_.removeAllUndoActions();
    steps_.stopDeviceList();
    steps_.removeDeviceNotify();
    steps_.removeLoginNotify();
    steps_.removeScreenLockedNotify();
    steps_.dropSelectedState();
    steps_.changeSettingApplicationToNone();
    steps_.closeLogViewer();
}
