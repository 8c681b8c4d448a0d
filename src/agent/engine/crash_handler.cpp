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
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <string>

#include "agent/device/mouse.h"
#include "agent/engine/app_controller.h"
#include "platform/foundation/bundle.h"
#include "platform/platform.h"
#include "platform/system/alerts.h"

namespace {

constexpr char kQV100crashHeader[] = "Quorvel Manager 5.2.1 has an error.";
constexpr int kQV100crashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// The attribute a download leaves on a bundle, in the user namespace where
// this system keeps it.
constexpr char kQV100quarantineAttribute[] = "user.com.apple.quarantine";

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
    // A bundle the user cannot change keeps its attribute: that only brings
    // back the system's warning, and start-up goes on.
    (void)removexattr(path.c_str(), kQV100quarantineAttribute);
}
