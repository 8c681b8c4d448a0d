// Kensington: the Slimblade's top buttons are spare bits of its pointer
// report.
#include "agent/device/vendor_buttons.h"

using namespace vendor_buttons;

namespace {

const PointerModel kSlimbladeTB{
    .parse = &extra_buttons::kensingtonSlimbladeTB, .range = buttonRange(2, 3), .ignoreReportID = true};

}  // namespace

namespace extra_buttons {

// Byte 4 bits 0 and 1 give buttons 2 and 3.
std::optional<uint32_t> kensingtonSlimbladeTB(Report report) {
    if (report.size() < 5) return std::nullopt;
    return uint32_t(report[4] & 0x03) << 2;
}

}  // namespace extra_buttons

int setupDeviceKensington(MouseClass& mouse) {
    return dispatched(mouse, mouse.pid == 0x2041 ? pointerSetup(mouse, kSlimbladeTB) : -1);
}
