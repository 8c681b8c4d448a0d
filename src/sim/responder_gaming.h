#pragma once
// The vendor interface of a Logitech gaming mouse, as the mouse answers it:
// every HID++ write (output report 0x10 or 0x11) is acknowledged with the same
// header on the input side, a battery query with the charge, a feature write
// is kept so that reading that report answers it. The mouse also remembers the
// resolution it was last given. A test scripts failures and silence.
//
//   auto mouse = sim::plugLogitechGamingMouse(session.devices(), 0xC07D);
//   mouse.gaming->failFrom = 3;  // the third write and every later one fail
//   mouse.gaming->failWith = platform::kIOReturnNotResponding;

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "sim/devices.h"

namespace sim {

struct GamingMouseModel {
    // --- script (set by the test, read on any thread)
    std::atomic<platform::IOReturn> failWith{platform::kIOReturnError};
    std::atomic<size_t> failFrom{0};  // 1-based count of set reports; 0: none fails
    std::atomic<bool> silent{false};  // takes writes without an acknowledgement
    std::atomic<uint8_t> batteryPercent{80};

    // --- what the mouse took
    std::atomic<size_t> writes{0};  // set reports that arrived
    std::atomic<int32_t> dpi{0};    // the resolution last set, 0 none
};

HidResponder gamingMouseResponder(std::shared_ptr<GamingMouseModel> model);

// A vendor collection (page 0xFF80, usage 0x80) whose input report 0x80 is
// one 5-byte array element, as the mice that report extra buttons as input
// values have it.
std::span<const uint8_t> gamingVendorValueDescriptor();

}  // namespace sim
