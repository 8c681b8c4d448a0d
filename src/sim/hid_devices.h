#pragma once
// The product's side of simulated HID interfaces: devices opened on an entry,
// their queues, and input reports reaching them. HidInterface (sim/devices.h)
// is the test's side of the same interface.

#include <memory>

#include "platform/hid/hid_device.h"
#include "sim/device_world.h"

namespace sim {

// A device reference on the entry's HID interface, holding the handle
// service. Under the world's lock.
std::shared_ptr<platform::HidDevice> createHidDevice(const std::shared_ptr<World>& w, const std::shared_ptr<Node>& n,
                                                     platform::IOObject service);

}  // namespace sim
