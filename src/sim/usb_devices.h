#pragma once
// The product's side of a simulated USB device: control requests answered by
// the entry's responder and recorded for the test.

#include <memory>

#include "platform/hid/hid_device.h"
#include "sim/device_world.h"

namespace sim {

// A device reference on a USB entry, holding the handle service.
std::shared_ptr<platform::UsbDevice> createUsbDevice(const std::shared_ptr<World>& w, const std::shared_ptr<Node>& n,
                                                     platform::IOObject service);

}  // namespace sim
