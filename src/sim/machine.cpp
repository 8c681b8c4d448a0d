/*
 * Builds the simulated parts around the caller's loop and clock and puts them into a platform's
 * slots.
 */
#include "sim/machine.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/platform.h"

namespace sim {

Machine::Machine(platform::RunLoop& loop, platform::Clock& clock)
    : windowServer(std::make_unique<WindowServer>(loop, clock, system.workspace())),
      accessibility(windowServer->windows()) {
    const char* user = getenv("USER");
    system.facts().setUser(user && *user ? user : "user", getuid(), getgid());
}

void Machine::fill(platform::Platform& p) {
    // System fills a scratch platform, from which only two slots are copied, so nothing else it
    // sets reaches p.
    platform::Platform simulated;
    system.fill(simulated);
    p.facts = simulated.facts;
    p.workspace = simulated.workspace;
    devices.fill(p);
    windowServer->fill(p);
    accessibility.fill(p);
}

}  // namespace sim
