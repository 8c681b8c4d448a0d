#pragma once
// Helpers shared by the device object's modules.

#include <cstdint>

#include "services/errors.h"

namespace mouse_detail {

inline void push(int64_t code) { VT810stackError(nullptr, code); }

// The fatal alert: the received status, then the own code; the agent ends.
[[noreturn]] inline void fatal(int64_t received, int64_t own) { AbendApp("", "", received, own); }

}  // namespace mouse_detail
