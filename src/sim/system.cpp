#include "sim/system.h"

#include "platform/platform.h"

namespace sim {

System::System() = default;
System::~System() = default;
void System::fill(platform::Platform&) {}

}  // namespace sim
