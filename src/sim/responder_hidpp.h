#pragma once
// A HID++ mouse on a simulated interface: on a receiver's vendor interface
// (the receiver itself, device index 0xFF, still answers its register
// writes) or on a directly connected mouse's own interface. It answers as
// the device does: a HID++ 2.0 feature lookup (root feature, function 0)
// with the feature's index, a HID++ 1.0 register read with the register's
// value and a write with an acknowledgement, and any other request with the
// echo of its header and parameters. A test can make it answer with HID++
// errors, stay silent, or refuse the reports with a status.
//
//   auto hidpp = std::make_shared<sim::HidppMouse>();
//   hidpp->features[0x1B04] = 0x08;
//   receiver.hid(2).setResponder(sim::hidppResponder(hidpp, sim::receiverResponder(paired)));

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/hid/io_return.h"
#include "sim/devices.h"

namespace sim {

struct HidppMouse {
    enum class Answer { Echo, Error, Silent };
    std::atomic<Answer> answer{Answer::Echo};
    // The HID++ error code of an error answer.
    std::atomic<uint8_t> errorCode{0x05};
    // Set report answers this status (and nothing else happens) while it is
    // not 0.
    std::atomic<platform::IOReturn> status{0};
    // Fill these before the responder runs; they are read on any thread.
    std::map<uint16_t, uint8_t> features;               // feature id: its index
    std::map<uint8_t, std::vector<uint8_t>> registers;  // HID++ 1.0: 3 bytes each
};

// receiver: answers what is addressed to device index 0xFF (the receiver);
// without one the mouse answers every index.
HidResponder hidppResponder(std::shared_ptr<HidppMouse> mouse, HidResponder receiver = {});

}  // namespace sim
