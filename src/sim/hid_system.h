#pragma once
// The simulated HID system handle: acceleration settings kept as 16.16
// values, click and key-repeat times, and the events posted to it.

#include <memory>

#include "platform/hid/hid_system.h"
#include "sim/device_world.h"

namespace sim {

// Starts from the system's default accelerations.
std::unique_ptr<platform::HidSystem> createHidSystem(std::shared_ptr<World> w);

}  // namespace sim
