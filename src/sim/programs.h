#pragma once
// The session's bundled programs, over the simulated workspace: a launched
// program joins the workspace's running applications with its bundle's
// identifier and the clock's date as its launch date; the test can change a
// program's launch date (or take it away) and read what was launched.

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/system/programs.h"

namespace platform {
class Clock;
}

namespace sim {

class Workspace;

class Programs final : public platform::Programs {
public:
    Programs(Workspace& workspace, platform::Clock& clock);

    // A bundle that cannot be opened, or has no identifier, is not started.
    pid_t launch(const std::filesystem::path& bundle, const std::vector<std::string>& arguments) override;
    // The workspace's applications with that identifier; their launch dates
    // as launched or as the test set them.
    std::vector<platform::RunningProgram> running(std::string_view bundleIdentifier) const override;
    // The workspace's terminate.
    bool terminate(pid_t pid) override;

    struct Launch {
        std::filesystem::path bundle;
        std::vector<std::string> arguments;
        pid_t pid = 0;
    };
    // Every launch, in order.
    std::vector<Launch> launches() const;
    void setLaunchDate(pid_t pid, std::optional<double> date);

private:
    Workspace& workspace_;
    platform::Clock& clock_;
    mutable std::mutex m_;
    std::vector<Launch> launches_;
    std::map<pid_t, std::optional<double>> launchDates_;
};

}  // namespace sim
