/*
 * Starts, replaces and stops the agent program, and turns a change in its accessibility trust into
 * a sheet or a restart. launchTARN weeds out running copies by version, then by date, and
 * registers the login item before it launches; restartTARN just quits and launches. reconnect puts
 * a purge and a save before that restart and a delayed notice after it. Delayed work is queued on
 * the main loop under this object's address, which is how the destructor can cancel it. The last
 * seen trust and shake states live in user defaults, so they outlast the object.
 */
#include "prefpane/pane/agent_control.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/foundation/defaults.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/distributed.h"
#include "platform/runtime/run_loop.h"
#include "platform/system/alerts.h"
#include "platform/system/facts.h"
#include "platform/system/programs.h"
#include "prefpane/host/pane_text.h"
#include "prefpane/host/window_helpers.h"
#include "prefpane/pane/agent_commands.h"
#include "services/command_channel.h"
#include "services/errors.h"
#include "services/utilities.h"

namespace {

namespace fs = std::filesystem;

// Counts from the platform's absolute epoch, not the Unix one, so that launchTARN can compare it
// with an agent's launch date. The fraction is kept: 500000000 ns adds 0.5. Nothing is returned
// when the path cannot be read.
std::optional<double> modificationDate(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9 -
           platform::kUnixToAbsoluteOffset;
}

// When the bundle last changed. A bundle rebuilt in place keeps its folder's
// date, so its information file and its program count as well.
std::optional<double> bundleModificationDate(const fs::path& bundle) {
    std::vector<fs::path> parts{bundle, bundle / "Contents" / "Info.plist"};
    if (auto b = platform::Bundle::open(bundle))
        if (auto exe = b->executablePath()) parts.push_back(*exe);
    std::optional<double> newest;
    // The first date found seeds the maximum through value_or, and unreadable parts are skipped.
    // Dates of 100 for the folder, 250 for the information file and 180 for the program give 250.
    for (const auto& p : parts)
        if (auto d = modificationDate(p)) newest = std::max(newest.value_or(*d), *d);
    return newest;
}

// An informational sheet on the key window.
void sheetAlert(std::string message) {
    platform::Alert alert;
    alert.message = std::move(message);
    platform::alerts().runSheet(alert, nullptr);
}

// A missing value, or one that is not a boolean, counts as false, so a first check compares
// against "off".
bool storedFlag(std::string_view key, std::string_view domain) {
    auto v = platform::defaults::get(key, domain);
    return v && v->boolean().value_or(false);
}

}  // namespace

AgentControl::AgentControl(AgentControlHost& host, AgentCommands& commands, fs::path paneBundle,
                           std::string defaultsDomain, std::string sender)
    : host_(host),
      commands_(commands),
      paneBundle_(std::move(paneBundle)),
      defaultsDomain_(std::move(defaultsDomain)),
      sender_(std::move(sender)) {}

AgentControl::~AgentControl() {
    // The queued callbacks capture this, so they must go before the object does. The test covers
    // teardown after the platform's main loop has been removed.
    if (platform::installed().mainLoop) platform::mainLoop().cancelPerforms(this);
}

std::optional<fs::path> AgentControl::tarnURL() const {
    auto pane = platform::Bundle::open(paneBundle_);
    if (!pane) return std::nullopt;
    const fs::path agent = pane->resourcesFolder() / kAgentControlBundleName;
    // The folder alone is not enough: without an executable that resolves, the agent counts as
    // missing.
    auto b = platform::Bundle::open(agent);
    if (!b || !b->executablePath()) return std::nullopt;
    return agent;
}

int AgentControl::launchTARN() {
    platform::Programs& programs = platform::programs();
    std::optional<platform::RunningProgram> current;
    // Copies that are too old are told to quit here without waiting for them. Of those new enough,
    // the last one listed becomes current.
    for (const auto& program : programs.running(kQV724agentBundleIdentifier)) {
        if (VT812BundleVersion(program.bundlePath) < kAgentControlRequiredVersion)
            programs.terminate(program.pid);
        else
            current = program;
    }
    auto url = tarnURL();
    if (!url) return kAgentControlMissingAgent;
    if (current) {
        // Without both dates nothing says the bundle changed: the running
        // agent stays, rather than being restarted each time the pane is
        // selected.
        const auto modified = bundleModificationDate(*url);
        // Equal dates keep the running agent: launched at 1000, a bundle dated 1000 returns 0,
        // while one dated 1001 quits the agent and goes on to the launch below.
        if (!current->launchDate || !modified || *modified <= *current->launchDate) return 0;
        quitTARN();
    }
    // The entry is removed by name first, so the add below registers the present location in place
    // of an earlier entry. If the add fails, the method returns before launching.
    VT812removeFileFromLoginItems(kAgentControlLoginItemName);
    if (const int status = VT812addFileToLoginItems(*url); status != 0) {
        VT810stackError(nullptr, status);
        return kAgentControlLoginItemFailed;
    }
    programs.launch(*url, agentArguments_);
    return 0;
}

void AgentControl::quitTARN() {
    // For listeners outside this system; nothing here observes it.
    platform::distributed().post(kAgentControlQuitNotification, kQV724agentBundleIdentifier, {}, true);
    platform::Programs& programs = platform::programs();
    const auto running = programs.running(kQV724agentBundleIdentifier);
    if (running.empty()) return;
    const pid_t pid = running.back().pid;
    // Asks again until terminate returns false, which is taken to mean the process is gone. This
    // blocks the calling thread for up to 10 × 0.3 = 3 seconds, so that a launch straight
    // afterwards does not overlap the old agent.
    for (int attempt = 0; attempt < kAgentControlQuitAttempts; ++attempt) {
        if (!programs.terminate(pid)) return;
        platform::clock().sleepFor(kAgentControlQuitInterval);
    }
}

void AgentControl::restartTARN() {
    quitTARN();
    if (auto url = tarnURL()) platform::programs().launch(*url, agentArguments_);
}

void AgentControl::reconnect() {
    host_.setRestarting(true);
    // The order matters: the purge comes before the save so that its deletions are stored too, the
    // undo steps that could refer to purged objects are dropped next, and the agent restarts last,
    // with the store already written.
    commands_.cleanupMOC();
    commands_.saveMOC();
    host_.removeAllUndoActions();
    restartTARN();
    // The agent starts while the loop goes on serving the pane; no loop runs
    // nested inside this action, so nothing else the user does can land in
    // the middle of it.
    platform::mainLoop().performAfter(kAgentControlReconnectDelay, {this, "reconnect", {}}, [this] {
        host_.setRestarting(false);
        sheetAlert(paneText(kAgentControlReconfiguredText).toStdString());
    });
}

// True from the moment reconnect has queued its notice until that notice runs, about a second; it
// is still false while the old agent is being quit.
bool AgentControl::isReconnecting() const { return platform::mainLoop().hasPendingPerform({this, "reconnect", {}}); }

void AgentControl::showFindMyCursorWarning(bool tarnAXAPIEnabled) {
    const bool findMyCursor = QV812FindMyCursorEnabled();
    const bool storedFindMyCursor = storedFlag(kAgentControlFindMyCursorKey, defaultsDomain_);
    const bool storedAXAPI = storedFlag(kAgentControlAXAPIKey, defaultsDomain_);
    if (findMyCursor == storedFindMyCursor && tarnAXAPIEnabled == storedAXAPI) return;
    // Both states are stored before anything is shown, so a repeated call with the same states
    // stops at the test above. With false/false stored, shake on and no trust shows the Grant
    // sheet; trust gained later restarts the agent once. The decisions below use storedAXAPI as
    // read before this write.
    platform::defaults::set(kAgentControlFindMyCursorKey, findMyCursor, defaultsDomain_);
    platform::defaults::set(kAgentControlAXAPIKey, tarnAXAPIEnabled, defaultsDomain_);
    if (!findMyCursor) return;
    if (!tarnAXAPIEnabled)
        showSnappingWarning(kAgentControlGrantForShakeText);
    else if (!storedAXAPI)
        // Newly trusted: an agent that started untrusted takes the grant
        // only when it starts again.
        restartTARN();
}

void AgentControl::showSnappingWarning(std::string_view message) {
    // A version of 1264 gets the plain advice without a Grant button and ignores the message
    // passed in; 1265 gets the Grant sheet.
    if (platform::facts().appKitVersionNumber() < static_cast<double>(kAgentControlGrantAppKitVersion)) {
        sheetAlert(paneText(kAgentControlAssistiveDevicesText, "qvdr").toStdString());
        return;
    }
    platform::Alert alert;
    alert.message = paneText(message).toStdString();
    // The order sets the indices that snappingWarningDidEnd receives: Grant is 0, Cancel is 1.
    alert.buttons = {paneText("Grant").toStdString(), VT812localizedCancelButtonTitle()};
    platform::alerts().runSheet(alert, [this](platform::AlertButton button) { snappingWarningDidEnd(button); });
}

void AgentControl::clickSnappingWarning() { showSnappingWarning(kAgentControlGrantForFunctionText); }

void AgentControl::snappingWarningDidEnd(int button) {
    if (button != 0) return;
    // A zero delay moves the navigation to a later turn of the loop, after this sheet callback has
    // returned. The notification below is therefore posted first.
    platform::mainLoop().performAfter(0, {this, "showAll", {}}, [this] { host_.showAll(); });
    VT824postAXWarningNotification(std::string(kQV724agentBundleIdentifier), sender_);
}
