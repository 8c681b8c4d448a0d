/*
 * One mutex guards the position, the scripted warp answer and the log of warps that succeeded.
 */
#include "sim/cursor.h"

#include "platform/platform.h"
#include "platform/runtime/clock.h"

namespace sim {

platform::Point Cursor::position() {
    std::lock_guard lock(mutex_);
    return at_;
}

int Cursor::warp(platform::Point to) {
    // Read before locking, so the clock is not called with mutex_ held; 0 when no clock is
    // installed.
    const double now = platform::installed().clock ? platform::clock().uptime() : 0;
    std::lock_guard lock(mutex_);
    // A refused warp neither moves the cursor nor enters the log.
    if (warpResult_ != 0) return warpResult_;
    at_ = to;
    warps_.push_back({to, now});
    return 0;
}

void Cursor::moveTo(platform::Point at) {
    std::lock_guard lock(mutex_);
    at_ = at;
}

void Cursor::setWarpResult(int cgError) {
    std::lock_guard lock(mutex_);
    warpResult_ = cgError;
}

std::vector<Cursor::Warp> Cursor::warps() const {
    std::lock_guard lock(mutex_);
    // The caller gets a copy, which later warps do not change.
    return warps_;
}

void Cursor::clearWarps() {
    std::lock_guard lock(mutex_);
    warps_.clear();
}

}  // namespace sim
