#pragma once
// A simulated machine for a program playing a session file: its devices,
// window server, running applications and accessibility on the program's
// real loop and clock, with this user's identity, so that the pane and the
// agent on one session take each other's commands.

#include <memory>

#include "sim/accessibility.h"
#include "sim/devices.h"
#include "sim/system.h"
#include "sim/window_server.h"

namespace platform {
struct Platform;
class RunLoop;
class Clock;
}  // namespace platform

namespace sim {

struct Machine {
    System system;
    Devices devices;
    std::unique_ptr<WindowServer> windowServer;
    Accessibility accessibility;

    Machine(platform::RunLoop& loop, platform::Clock& clock);
    // The simulated slots; the program keeps its real alerts, process control
    // and everything else it filled.
    void fill(platform::Platform& p);
};

}  // namespace sim
