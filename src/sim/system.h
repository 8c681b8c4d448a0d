#pragma once
// The simulated session's system part: alerts, process control, system facts and
// the workspace (running applications).

namespace platform { struct Platform; }

namespace sim {

class System {
public:
    System();
    ~System();
    // Puts this part's implementations into the platform's slots.
    void fill(platform::Platform& p);
};

}  // namespace sim
