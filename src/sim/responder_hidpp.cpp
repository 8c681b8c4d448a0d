/*
 * Answers HID++ requests for a simulated mouse from the state in a shared HidppMouse. When there
 * is a receiver responder, it takes the requests for index 0xFF and those that are not HID++. The
 * rest pass the status and silence switches before answerTo builds the report that goes out as
 * input. A register write is kept in the shared model, so a later read of that register returns
 * it.
 */
#include "sim/responder_hidpp.h"

#include <utility>

namespace sim {

using platform::IOReturn;
using platform::kIOReturnSuccess;

namespace {

constexpr uint8_t kShort = 0x10, kLong = 0x11;
constexpr size_t kShortLength = 7, kLongLength = 20;
constexpr uint8_t kSetRegister = 0x80, kGetRegister = 0x81, kError10 = 0x8F, kError20 = 0xFF;

// Pads with zeros or cuts to the length the first byte calls for; the report must not be empty.
std::vector<uint8_t> sized(std::vector<uint8_t> report) {
    report.resize(report[0] == kLong ? kLongLength : kShortLength, 0);
    return report;
}

std::vector<uint8_t> answerTo(HidppMouse& mouse, const std::vector<uint8_t>& b) {
    const uint8_t id = b[0], index = b[1], feature = b[2], function = b[3];
    const bool hidpp10 = feature >= kSetRegister && feature <= 0x83;
    if (mouse.answer.load() == HidppMouse::Answer::Error) {
        if (hidpp10) return sized({kShort, index, kError10, feature, function, mouse.errorCode.load()});
        return sized({kLong, index, kError20, feature, function, mouse.errorCode.load()});
    }
    if (feature == kGetRegister) {
        std::vector<uint8_t> r{id, index, feature, function};
        if (auto it = mouse.registers.find(function); it != mouse.registers.end())
            r.insert(r.end(), it->second.begin(), it->second.end());
        return sized(std::move(r));
    }
    if (feature == kSetRegister) {
        // The caller has checked for four bytes, so a write without parameters stores an empty
        // value.
        mouse.registers[function] = std::vector<uint8_t>(b.begin() + 4, b.end());
        return sized({id, index, feature, function});
    }
    // The size check covers b[4] and b[5], the big-endian feature id: 0x1B, 0x04 looks up 0x1B04.
    // An unknown feature gets index 0.
    if (feature == 0x00 && (function >> 4) == 0 && b.size() >= 6) {
        const uint16_t wanted = uint16_t(b[4] << 8 | b[5]);
        const auto it = mouse.features.find(wanted);
        return sized({id, index, feature, function, it == mouse.features.end() ? uint8_t(0) : it->second});
    }
    return b;
}

}  // namespace

HidResponder hidppResponder(std::shared_ptr<HidppMouse> mouse, HidResponder receiver) {
    return [mouse = std::move(mouse), receiver = std::move(receiver)](HidInterface& hid, const HidRequest& r,
                                                                      std::vector<uint8_t>& answer) -> IOReturn {
        const auto& b = r.bytes;
        const bool hidpp = r.kind == HidRequest::Kind::SetReport && b.size() >= 4 && (b[0] == kShort || b[0] == kLong);
        // Comes before the status and silence switches, so those never affect what the receiver
        // answers.
        if (receiver && (!hidpp || b[1] == 0xFF)) return receiver(hid, r, answer);
        if (!hidpp) return r.kind == HidRequest::Kind::SetReport ? kIOReturnSuccess : platform::kIOReturnUnsupported;
        if (IOReturn s = mouse->status.load()) return s;
        if (mouse->answer.load() == HidppMouse::Answer::Silent) return kIOReturnSuccess;
        const std::vector<uint8_t> report = answerTo(*mouse, b);
        hid.sendInputReport(report);
        return kIOReturnSuccess;
    };
}

}  // namespace sim
