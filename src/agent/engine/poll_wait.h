#pragma once
// The wait of the agent's repeat and macro loops: on the platform clock in
// slices of 0.01 s, so the loop sees what the main thread changed meanwhile.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/platform.h"
#include "platform/runtime/clock.h"

inline constexpr double kQV204pollSlice = 0.01;

// Waits up to the seconds, asking stillWaiting after each slice; false as
// soon as it answers false, true after the whole wait.
template <typename StillWaiting>
bool QV204pollWait(double seconds, StillWaiting stillWaiting) {
    const auto slices = static_cast<int64_t>(std::ceil(std::max(seconds, 0.0) / kQV204pollSlice - 1e-9));
    for (int64_t i = 0; i < slices; ++i) {
        platform::clock().sleepFor(kQV204pollSlice);
        if (!stillWaiting()) return false;
    }
    return true;
}
