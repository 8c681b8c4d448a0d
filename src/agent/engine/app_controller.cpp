// The controller's start-up and shut-down, the store it reads, and the
// conversion between machine ticks and seconds.

#include "agent/engine/app_controller.h"

#include <unistd.h>

#include "agent/device/mouse.h"
#include "platform/events/event_stream.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/error.h"
#include "platform/hid/hid_system.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/queues.h"
#include "platform/runtime/run_loop.h"
#include "platform/system/facts.h"
#include "platform/workspace/workspace.h"
#include "services/agent_only/auto_snapping.h"
#include "services/errors.h"
#include "services/key_names.h"
#include "services/utilities.h"
#include "settings/snapping.h"
#include "settings/store.h"

namespace {

// A running copy of this version or later makes a new launch stop.
constexpr uint32_t kQV100lastOlderVersion = 0x04FFFFFF;
constexpr char kQV100stringTable[] = "qv";

}  // namespace

AppControllerClass::AppControllerClass(const platform::Bundle* modelBundle) : modelBundle_(modelBundle) {}

AppControllerClass::~AppControllerClass() {
    stop();
    endWork();  // also for work started on a controller that never started
}

void AppControllerClass::start() {
    if (started_ || stopped_) return;
    started_ = true;
    installCrashHandler();

    // Other running copies: a current one wins; older ones are asked to quit.
    const pid_t self = getpid();
    for (const auto& app : platform::workspace().runningApplicationsWithBundleIdentifier(kQV100agentBundleIdentifier)) {
        if (app.pid == self) continue;
        if (VT812BundleVersionFromProc(app) > kQV100lastOlderVersion) AbendApp("", kQV100stringTable, 0, 1000769);
        platform::workspace().terminate(app.pid);
    }
    if (auto message = QV712driftelError()) AbendApp(*message, kQV100stringTable, 0, 0);
    removeQuarantine();

    if (!platform::clock().timebase(timebaseNumer_, timebaseDenom_) || timebaseNumer_ == 0 || timebaseDenom_ == 0)
        AbendApp("", kQV100stringTable, 0, 1000927);
    hidSystem_ = platform::hidSystem().open();

    if (auto url = VT814prefsFileURL()) {
        if (auto message = QV714prefsFileCompatibleError(*url, modelBundle_))
            AbendApp(*message, kQV100stringTable, 0, 1000940);
    }
    platform::Error error;
    if (int status = openMOC(&error)) {
        VT810stackNSError(error);
        AbendApp("", kQV100stringTable, status, 1000944);
    }
    qv4PrefsFile_ = VT812rect();
    if (int status = createIOResourceList()) AbendApp("", kQV100stringTable, status, 1000954);
    installScreenLockedNotify();
    // Devices already connected arrive during the installation, before the
    // event tap exists.
    const bool serviceClients = platform::facts().appKitVersionNumber() >= 1504.0;
    if (int status = serviceClients ? installServiceNotify() : installPointingNotify())
        AbendApp("", kQV100stringTable, status, 1000963);
    VT841startAutoCursorSnapping(&snappingAppList_, nullptr);
    snappingStarted_ = true;

    // The tap, then the watcher, on the first pass of the loop.
    platform::mainLoop().performAfter(0, {this, "installEventTap", {}}, [this] { installEventTap(); });
    platform::mainLoop().performAfter(0, {this, "startAppWatcher", {}}, [this] { startAppWatcher(); });

    // Wake, login and lock arrive through one session observer (installed
    // with the lock state above); the command channel and the query follow.
    if (int status = VT824registerTARNNotification([this](const VT824Command& c) { tarnNotification(c); },
                                                   &tarnRegistration_))
        AbendApp("", kQV100stringTable, status, 1000996);
    appleEventInstalled_ = VT816installAppleEventHandler(
        kQV100agentBundleIdentifier, [this](const std::string& request) { return handleAppleEvent(request); });
    platform::events().setLocalEventsSuppressionInterval(0);
}

void AppControllerClass::stop() {
    if (!started_ || stopped_) return;
    stopped_ = true;
    platform::mainLoop().cancelPerforms(this);

    if (appleEventInstalled_) VT816removeAppleEventHandler(kQV100agentBundleIdentifier);
    appleEventInstalled_ = false;
    if (tarnRegistration_) VT824removeTARNNotification(tarnRegistration_);
    tarnRegistration_ = 0;
    removeSessionObservers();
    removeEventTap();
    releaseAllActions();
    endWork();

    // Every device gets the system's speeds back even when one of them
    // fails; the failure is reported once, after the rest of the shut-down.
    int failure = 0;
    if (ioResourceList_) {
        for (const auto& mouse : allDevices()) {
            if (int s = mouse->restoreCursorSpeed(); s && !failure) failure = VT810failed(s, 1001067);
            if (int s = mouse->restoreScrollSpeed(); s && !failure) failure = VT810failed(s, 1001070);
            mouse->restoreKBInterface();
        }
    }
    removeIOResourceList();
    removePointingNotify();
    removeServiceNotify();

    userInfo_ = nullptr;
    snappingAppList_.clear();
    if (snappingStarted_) VT841startAutoCursorSnapping(nullptr, nullptr);
    snappingStarted_ = false;
    moc_.reset();
    if (hidSystem_) platform::hidSystem().close(hidSystem_);
    hidSystem_ = 0;
    settingDevice_.reset();
    settingApp_.reset();
    qv4PrefsFile_.reset();
    lastMouse_ = nullptr;
    if (failure) VT810alertApp("", kQV100stringTable, platform::mainBundle(), 0, failure, true);
    removeCrashHandler();
}

void AppControllerClass::dispatchWork(std::function<void()> work) {
    ++workRunning_;
    platform::queues().dispatch([this, work = std::move(work)] {
        work();
        --workRunning_;  // the last touch of the controller
    });
}

void AppControllerClass::endWork() {
    shortcutMacroStop = true;
    if (autoScrollShown_) stopAutoScroll();
    autoScrollMode = 0;
    stopKeyRepeat(0xFFFF, 0, 0);
    postLineScroll(0, 0, 0, false, 0, 0);
    postMediakeyRepeat(0xFFFF, 0, 0, 0);
    // Sleeping on the platform clock lets a virtual clock move on, so the
    // workers reach their next poll; none of them waits on the main thread.
    while (workRunning_ > 0) platform::clock().sleepFor(0.01);
}

void AppControllerClass::applicationDidChangeScreenParameters() {
    setCursorSpeedAfterDelay(2.0);
    changeScrollAcclTypeAfterDelay(2.0);
}

int AppControllerClass::openMOC(platform::Error* error) {
    userInfo_ = nullptr;
    if (error) *error = platform::Error{};
    std::unique_ptr<VT814Context> moc;
    if (int status = VT814openMOC(modelBundle_, true, &moc, error)) return VT810failed(status, 1001130);
    moc_ = std::move(moc);
    userInfo_ = VT814fetchUserInfo(moc_.get());
    snappingAppList_ = VT803snapping::fetchAllSnappingApps(moc_.get()).value_or(std::vector<VT803AppClass*>{});
    return 0;
}

double AppControllerClass::machToSec(uint64_t ticks) {
    return platform::machineToSeconds(ticks, timebaseNumer_, timebaseDenom_);
}

uint64_t AppControllerClass::secToMach(double seconds) const {
    return platform::secondsToMachine(seconds, timebaseNumer_, timebaseDenom_);
}

void AppControllerClass::ioResourceClassRetryError(int status) { AbendApp("", kQV100stringTable, status, 1001166); }

uint32_t AppControllerClass::ioResourceListStatus() { return ioResourceList_ ? ioResourceList_->status() : 0; }
