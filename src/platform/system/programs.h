#pragma once
// The bundled programs of the user's session: starting one from its bundle,
// finding the ones that serve a bundle identifier, when each was started, and
// asking one to quit.
//
// On Linux a bundle identifier names a program of the session through the
// session bus: the program that owns the bus name equal to its bundle
// identifier (as the agent does to answer the pane's query) is that
// identifier's running program. The process table alone cannot say which
// processes belong to this session; the bus can.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct RunningProgram {
    pid_t pid = 0;
    std::filesystem::path bundlePath;  // empty when its executable sits in no bundle
    std::optional<double> launchDate;  // absolute time (platform::Clock); none when unknown
};

class Programs {
public:
    virtual ~Programs() = default;

    // Starts the bundle's executable with the arguments, as an argument
    // vector (never through a shell), in a session of its own so that it
    // outlives its starter. Its pid, or 0 when it could not be started.
    virtual pid_t launch(const std::filesystem::path& bundle, const std::vector<std::string>& arguments) = 0;
    // This user's running programs that serve the bundle identifier, oldest
    // first.
    virtual std::vector<RunningProgram> running(std::string_view bundleIdentifier) const = 0;
    // Asks the program to quit in its orderly way; false when it no longer
    // runs (so a caller that repeats the request stops once it has ended).
    virtual bool terminate(pid_t pid) = 0;
};

// The Linux session's programs: launched with posix_spawn, found through the
// session bus (DBUS_SESSION_BUS_ADDRESS), asked to quit with SIGTERM. Programs
// it started are reaped once they end.
std::unique_ptr<Programs> makeHostPrograms();

}  // namespace platform
