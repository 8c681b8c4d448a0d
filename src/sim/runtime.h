#pragma once
// The simulated session's runtime: virtual clock, main run loop, queues and
// notification centres.

namespace platform { struct Platform; }

namespace sim {

class Runtime {
public:
    Runtime();
    ~Runtime();
    // Puts this part's implementations into the platform's slots.
    void fill(platform::Platform& p);
};

}  // namespace sim
