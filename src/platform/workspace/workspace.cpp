/*
 * Filters the virtual list of applications by bundle identifier, and gives a workspace that knows
 * no applications and can only open things. Opening starts xdg-open and blocks until that program
 * exits.
 */
#include "platform/workspace/workspace.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>

extern char** environ;

namespace platform {

std::vector<RunningApplication> Workspace::runningApplicationsWithBundleIdentifier(
    std::string_view bundleIdentifier) const {
    std::vector<RunningApplication> out;
    // The loop owns the returned list, so matches can be moved out of it; their order is kept.
    for (auto& app : runningApplications())
        if (app.bundleIdentifier == bundleIdentifier) out.push_back(std::move(app));
    return out;
}

namespace {

class HostWorkspace final : public Workspace {
public:
    std::vector<RunningApplication> runningApplications() const override { return {}; }
    std::optional<RunningApplication> frontmostApplication() const override { return std::nullopt; }
    bool terminate(pid_t) override { return false; }
    bool activate(pid_t, unsigned) override { return false; }
    int sendReopenApplication(pid_t) override { return -1; }  // no such request on this desktop

    bool openURL(const Url& url) override {
        if (url.empty()) return false;
        // A file URL goes as a plain path, anything else as its full text; no shell parses either.
        std::string target = url.isFileURL() ? url.path().string() : url.absoluteString();
        std::string program = "xdg-open";
        char* argv[] = {program.data(), target.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
        int status = 0;
        // Success needs a normal exit with status 0; death by a signal counts as failure.
        return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

}  // namespace

std::unique_ptr<Workspace> makeHostWorkspace() { return std::make_unique<HostWorkspace>(); }

}  // namespace platform
