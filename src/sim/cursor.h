#pragma once
// The simulated cursor: it starts at the centre of a 1440 by 900 main screen,
// follows the mouse events that enter the session's stream, and records every
// warp so a test can tell a warp from a move.

#include <mutex>
#include <vector>

#include "platform/events/cursor.h"

namespace sim {

class Cursor final : public platform::Cursor {
public:
    struct Warp {
        platform::Point to;
        double time = 0;  // virtual uptime
    };

    platform::Point position() override;
    int warp(platform::Point to) override;

    // Test side: the user moves the mouse (no event), and a warp's answer.
    void moveTo(platform::Point at);
    void setWarpResult(int cgError);
    std::vector<Warp> warps() const;
    void clearWarps();

private:
    mutable std::mutex mutex_;
    platform::Point at_{720, 450};
    int warpResult_ = 0;
    std::vector<Warp> warps_;
};

}  // namespace sim
