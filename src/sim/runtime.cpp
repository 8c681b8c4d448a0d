#include "sim/runtime.h"

#include "platform/platform.h"

namespace sim {

Runtime::Runtime() = default;
Runtime::~Runtime() = default;
void Runtime::fill(platform::Platform&) {}

}  // namespace sim
