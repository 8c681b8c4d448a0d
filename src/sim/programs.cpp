/*
 * Launches bundles as applications of the simulated workspace and keeps a record of the launches
 * and a table of dates by pid. A running query joins the two: the workspace gives the applications
 * and the table gives their dates.
 */
#include "sim/programs.h"

#include "platform/foundation/bundle.h"
#include "platform/runtime/clock.h"
#include "sim/system.h"

namespace sim {

Programs::Programs(Workspace& workspace, platform::Clock& clock) : workspace_(workspace), clock_(clock) {}

pid_t Programs::launch(const std::filesystem::path& bundle, const std::vector<std::string>& arguments) {
    auto b = platform::Bundle::open(bundle);
    // The pid 0 means nothing was started; such a launch is not recorded either.
    if (!b || b->identifier().empty()) return 0;
    platform::RunningApplication app;
    app.bundleIdentifier = b->identifier();
    app.localizedName = bundle.stem().string();
    app.bundlePath = bundle;
    app.regular = false;
    // The workspace assigns the pid, so the record and the date can only be written after this
    // call.
    const pid_t pid = workspace_.launch(std::move(app));
    std::lock_guard lock(m_);
    launches_.push_back({bundle, arguments, pid});
    launchDates_[pid] = clock_.absoluteTime();
    return pid;
}

std::vector<platform::RunningProgram> Programs::running(std::string_view bundleIdentifier) const {
    std::vector<platform::RunningProgram> out;
    std::lock_guard lock(m_);
    for (const auto& app : workspace_.runningApplicationsWithBundleIdentifier(bundleIdentifier)) {
        platform::RunningProgram program{app.pid, app.bundlePath, std::nullopt};
        // A pid without an entry and one whose date was set to nullopt both come out without a
        // date.
        if (auto it = launchDates_.find(app.pid); it != launchDates_.end()) program.launchDate = it->second;
        out.push_back(std::move(program));
    }
    return out;
}

bool Programs::terminate(pid_t pid) { return workspace_.terminate(pid); }

std::vector<Programs::Launch> Programs::launches() const {
    std::lock_guard lock(m_);
    return launches_;
}

void Programs::setLaunchDate(pid_t pid, std::optional<double> date) {
    std::lock_guard lock(m_);
    launchDates_[pid] = date;
}

}  // namespace sim
