// The crash notice, and the download quarantine of the agent's own bundle.
//
// An uncaught exception and a fatal signal both end the agent; before it
// goes, the system's own cursor and scroll speeds are put back on every
// device and every symbolic hot key taken over is given back, so a crash
// never leaves the user with the agent's settings. An
// uncaught exception runs in an ordinary context, so it takes the whole
// shut-down path; a fatal signal restores only the speeds, as a last effort,
// and then ends the process with the same signal.

#include <execinfo.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <string>

#include "agent/device/mouse.h"
#include "agent/engine/app_controller.h"
#include "platform/foundation/bundle.h"
#include "platform/platform.h"
#include "platform/system/admin_rights.h"
#include "platform/system/alerts.h"
#include "services/authorization.h"

namespace {

constexpr char kQV100crashHeader[] = "Quorvel Manager 5.2.1 has an error.";
constexpr int kQV100crashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// The attribute a download leaves on a bundle, in the user namespace where
// this system keeps it.
constexpr char kQV100quarantineAttribute[] = "user.com.apple.quarantine";
// The tool that removes a file's extended attribute, and what the user reads
// before it runs with administrator rights.
constexpr char kQV100attributeTool[] = "/usr/bin/setfattr";
constexpr char kQV100quarantineNotice[] =
    "The following command is going to be executed to prevent showing “downloaded from the Internet” warning.";

std::atomic<AppControllerClass*> g_crashController{nullptr};
std::atomic<bool> g_crashing{false};
std::terminate_handler g_previousTerminate = nullptr;
// What each signal did before; handed back at shut-down.
struct sigaction g_previousActions[std::size(kQV100crashSignals)];

std::string callStack() {
    void* frames[64];
    const int n = backtrace(frames, 64);
    std::string text;
    if (char** symbols = backtrace_symbols(frames, n)) {
        for (int i = 0; i < n; ++i) text.append(symbols[i]).append("\n");
        std::free(symbols);
    }
    return text;
}

void writeStderr(const char* text) {
    size_t length = 0;
    while (text[length]) ++length;
    (void)!write(STDERR_FILENO, text, length);
}

void onTerminate() {
    AppControllerClass* controller = g_crashController.load();
    if (controller && !g_crashing.exchange(true)) {
        platform::alerts().notice(kQV100crashHeader, callStack());
        controller->stop();
        writeStderr("Quorvel Manager: the system's cursor and scroll speeds are restored.\n");
    }
    std::_Exit(EXIT_FAILURE);
}

void onFatalSignal(int signal) {
    AppControllerClass* controller = g_crashController.load();
    if (controller && !g_crashing.exchange(true)) {
        writeStderr(kQV100crashHeader);
        writeStderr("\n");
        void* frames[64];
        backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
        controller->crashRestoreSpeeds();
        controller->crashRestoreHotkeys();
        writeStderr("Quorvel Manager: the system's cursor and scroll speeds are restored.\n");
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void AppControllerClass::installCrashHandler() {
    g_crashController.store(this);
    g_crashing.store(false);
    g_previousTerminate = std::set_terminate(onTerminate);
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kQV100crashSignals); ++i)
        sigaction(kQV100crashSignals[i], &action, &g_previousActions[i]);
    crashHandlerInstalled_ = true;
}

void AppControllerClass::removeCrashHandler() {
    if (!crashHandlerInstalled_) return;
    crashHandlerInstalled_ = false;
    for (size_t i = 0; i < std::size(kQV100crashSignals); ++i)
        sigaction(kQV100crashSignals[i], &g_previousActions[i], nullptr);
    std::set_terminate(g_previousTerminate);
    g_crashController.store(nullptr);
}

void AppControllerClass::crashRestoreSpeeds() {
    for (const auto& mouse : allDevices()) {
        (void)mouse->restoreCursorSpeed();
        (void)mouse->restoreScrollSpeed();
    }
}

void AppControllerClass::removeQuarantine() {
    const platform::Bundle* bundle = platform::mainBundle();
    if (!bundle) return;
    const std::string path = bundle->path().string();
    if (getxattr(path.c_str(), kQV100quarantineAttribute, nullptr, 0) < 0) return;
    if (removexattr(path.c_str(), kQV100quarantineAttribute) == 0 || errno == ENODATA) return;
    // A bundle the user cannot change: the administrator may, else it keeps
    // its attribute, which only brings back the system's warning, and
    // start-up goes on.
    removeQuarantineWithRights(bundle->path());
}

void AppControllerClass::removeQuarantineWithRights(const std::filesystem::path& bundle) {
    platform::Alert notice;
    notice.message = platform::mainBundle()
                         ? platform::mainBundle()->localizedString(kQV100quarantineNotice, "Localizable")
                         : std::string(kQV100quarantineNotice);
    // Shown as text only: the tool receives its arguments one by one.
    notice.informativeText = std::string(kQV100attributeTool) + " -x " + kQV100quarantineAttribute + " -- " +
                             bundle.string();
    platform::alerts().runModal(notice);
    std::unique_ptr<platform::Authorization> rights;
    if (VT818createAuthorization(&rights) != 0) return;
    // Just before acting: still the bundle itself, no link leading elsewhere.
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(bundle, ec))) return;
    (void)VT818plivilegeCommand(rights.get(), kQV100attributeTool, "-x", kQV100quarantineAttribute, "--",
                                bundle.c_str());
}
