#pragma once
// The simulated I/O registry: handles with reference counts, entries and
// their properties, iterators, matching, and notification ports.

#include <memory>

#include "platform/hid/registry.h"
#include "sim/device_world.h"

namespace sim {

std::unique_ptr<platform::Registry> createRegistry(std::shared_ptr<World> w);

}  // namespace sim
