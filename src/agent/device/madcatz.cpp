// Mad Catz: the Cyborg's extra buttons are spare bits of its pointer report.
#include "agent/device/vendor_buttons.h"

using namespace vendor_buttons;

namespace {

// Bits 6 and 7 are kept in the state but are no buttons of their own.
const PointerModel kCyborgMMO7{
    .parse = &extra_buttons::madCatzCyborgMMO7, .range = buttonRange(18, 21), .parsesSetupReport = false};

}  // namespace

namespace extra_buttons {

// Byte 2 bits 2 to 7 give buttons 18 to 23.
std::optional<uint32_t> madCatzCyborgMMO7(Report report) {
    if (report.size() < 3) return std::nullopt;
    return uint32_t(report[2] & 0xFC) << 16;
}

}  // namespace extra_buttons

int setupDeviceMadCatz(MouseClass& mouse) {
    return dispatched(mouse, mouse.pid == 0x1713 ? pointerSetup(mouse, kCyborgMMO7) : -1);
}
