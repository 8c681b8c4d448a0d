#include "platform/workspace/workspace.h"

namespace platform {

std::vector<RunningApplication> Workspace::runningApplicationsWithBundleIdentifier(
    std::string_view bundleIdentifier) const {
    std::vector<RunningApplication> out;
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
};

}  // namespace

std::unique_ptr<Workspace> makeHostWorkspace() { return std::make_unique<HostWorkspace>(); }

}  // namespace platform
