/*
 * Locates the running bundle, turns stop signals into loop events and redirects the home folders
 * through the environment. catchStopSignals must come first, since it makes the pipe whose read
 * end watchStopSignals gives to the loop. That pipe is global because a signal handler gets no
 * context argument.
 */
#include "platform/system/program_start.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/runtime/run_loop.h"

namespace platform {
namespace {

int g_stopPipe[2] = {-1, -1};

// Calls only write, which is async-signal-safe, and restores errno so the interrupted code does
// not see a change.
void onStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (write(g_stopPipe[1], &byte, 1) < 0) {
        // Full: a stop is already on its way.
    }
    errno = saved;
}

}  // namespace

std::optional<Bundle> bundleOfExecutable() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    // For /opt/A/Contents/MacOS/prog the three steps give MacOS, Contents, then /opt/A.
    return Bundle::open(exe.parent_path().parent_path().parent_path());
}

bool catchStopSignals() {
    if (g_stopPipe[0] < 0 && pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return true;
}

void watchStopSignals(RunLoop& loop, std::function<void()> stop) {
    loop.addSource(g_stopPipe[0], POLLIN, [stop = std::move(stop)](short) {
        char bytes[16];
        // Drains the pipe so the loop does not wake again for old bytes; O_NONBLOCK makes the last
        // read fail instead of hanging.
        while (read(g_stopPipe[0], bytes, sizeof bytes) > 0) {
        }
        stop();
    });
}

void useHome(const std::filesystem::path& home) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
}

std::optional<std::filesystem::path> makeTemporaryHome(std::string_view prefix) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + std::string(prefix) + "-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data())) return std::nullopt;
    useHome(pattern);
    return std::filesystem::path(pattern);
}

}  // namespace platform
