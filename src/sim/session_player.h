#pragma once
// Plays a session file on a simulated device world and window server, on
// whichever loop and clock they run on: the session's virtual ones in tests,
// the real ones in the agent's demo.
//
//   sim::SessionPlayer player(file, session.devices(), session.windowServer(),
//                             session.system().workspace(), session.runtime().mainLoop());
//   player.setUp();          // devices plugged, apps running, the front one
//   ...start the agent...
//   player.start([] { /* the script is over */ });
//   session.runtime().advance(player.duration());
//
// Each step runs at its time after start(); input steps send the device's
// report and the events the system makes of it (sim/pointer_input.h).

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "sim/catalogue.h"
#include "sim/pointer_input.h"
#include "sim/session_file.h"

namespace platform {
class RunLoop;
}

namespace sim {

class WindowServer;
class Workspace;

class SessionPlayer {
public:
    SessionPlayer(SessionFile file, Devices& devices, WindowServer& windowServer, Workspace& workspace,
                  platform::RunLoop& loop);
    ~SessionPlayer();
    SessionPlayer(const SessionPlayer&) = delete;
    SessionPlayer& operator=(const SessionPlayer&) = delete;

    // Launches the apps, makes the front one frontmost and plugs every
    // device; one that starts unplugged goes again at once, after
    // whilePlugged ran, so that its identity is known (and settings can be
    // stored for it) before anything watches the devices.
    void setUp(const std::function<void()>& whilePlugged = {});
    // Schedules every step; finished runs at the time of the last step (an
    // "end" step, or the last input).
    void start(std::function<void()> finished);
    // The time of the last step.
    double duration() const;

    const SessionFile& file() const { return file_; }
    // The device as last plugged; none for a name the file does not have.
    const PluggedDevice* device(const std::string& name) const;
    bool plugged(const std::string& name) const;
    std::optional<pid_t> pid(const std::string& app) const;
    // The app's name for a pid, "none" for none.
    std::string appName(pid_t pid) const;

private:
    void run(const SessionStep& step);
    void sendReport(const std::string& device, const PointerReport& report);
    void plug(const SessionDevice& device);

    SessionFile file_;
    Devices& devices_;
    WindowServer& windowServer_;
    Workspace& workspace_;
    platform::RunLoop& loop_;
    // One for each plugging of a device: a device plugged in again starts
    // with no button held.
    std::map<std::string, std::unique_ptr<PointerInput>> inputs_;
    std::map<std::string, PluggedDevice> plugged_;
    std::map<std::string, bool> present_;
    std::map<std::string, uint32_t> buttons_;  // held, by device
    std::map<std::string, pid_t> pids_;
    // Cleared when the player goes, so a step still armed does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sim
