// Razer: the Naga's side buttons and the Mamba's extra buttons arrive as keys
// of the mouse's keyboard interface.
#include "agent/device/vendor_buttons.h"

using namespace vendor_buttons;

namespace {

// The number row and the keypad's digits give the side buttons in order.
int naga2014Button(uint8_t key, uint32_t) {
    // Each run is ten HID usages, the digits 1 to 9 and then 0, so both give buttons 5 to 14: the
    // 0 key is 0x27 on the number row and 0x62 on the keypad, and either gives 5 + 9 = 14.
    if (key >= 0x1E && key <= 0x27) return 5 + (key - 0x1E);
    if (key >= 0x59 && key <= 0x62) return 5 + (key - 0x59);
    // Minus on either block, then equals or keypad plus, carry the count on to 15 and 16. 16 is
    // also the upper end of the range RazerNaga2014_Callback passes, so the two must change
    // together.
    if (key == 0x2D || key == 0x56) return 15;
    if (key == 0x2E || key == 0x57) return 16;
    return -1;
}

int nagaHexButton(uint8_t key, uint32_t productID) {
    if (productID == 0x0036) {
        if (key >= 0x1E && key <= 0x23) return 5 + (key - 0x1E);
        if (key >= 0x59 && key <= 0x5E) return 5 + (key - 0x59);
        // Returning here keeps this product to six buttons, 5 to 10: key 0x24 gives -1, where the
        // branch below would make it 11.
        return -1;
    }
    if (key >= 0x1E && key <= 0x24) return 5 + (key - 0x1E);
    return -1;
}

// Two usages stand for each button; any other key is -1, no button.
int mamba2012Button(uint8_t key, uint32_t) {
    if (key == 0x2C || key == 0x87) return 5;
    if (key == 0x2B || key == 0x88) return 6;
    return -1;
}

void RazerNaga2014_Callback(MouseClass& mouse, platform::IOReturn result, platform::HidDevice&, uint32_t,
                            uint32_t reportID, const uint8_t* report, size_t length) {
    keyboardReport(mouse, result, extra_buttons::razerNaga2014(reportOf(report, length), reportID), buttonRange(5, 16));
}

void RazerNagaHex_Callback(MouseClass& mouse, platform::IOReturn result, platform::HidDevice&, uint32_t,
                           uint32_t reportID, const uint8_t* report, size_t length) {
    // One callback serves both layouts, so the product id goes along to choose the mapping, and
    // the range covers the larger one, 5 to 11.
    keyboardReport(mouse, result, extra_buttons::razerNagaHex(reportOf(report, length), reportID, mouse.pid),
                   buttonRange(5, 11));
}

void RazerMamba2012_Callback(MouseClass& mouse, platform::IOReturn result, platform::HidDevice&, uint32_t, uint32_t,
                             const uint8_t* report, size_t length) {
    keyboardReport(mouse, result, extra_buttons::razerMamba2012(reportOf(report, length)), buttonRange(5, 6));
}

// The Naga's keyboard interface is the one with 8-byte reports.
int razerNaga2014(MouseClass& mouse) {
    return keyboardSetup(
        mouse, {.key = "MaxInputReportSize", .value = 8, .callback = &RazerNaga2014_Callback, .failureCode = 6370085});
}

int razerNagaHex(MouseClass& mouse) {
    return keyboardSetup(
        mouse, {.key = "MaxInputReportSize", .value = 8, .callback = &RazerNagaHex_Callback, .failureCode = 6370284});
}

int razerMamba2012(MouseClass& mouse) {
    // Unlike the Naga setups, this one names no property for the interface to match.
    return keyboardSetup(mouse, {.callback = &RazerMamba2012_Callback, .failureCode = 6370407});
}

}  // namespace

namespace extra_buttons {

std::optional<uint32_t> razerNaga2014(Report report, uint32_t reportID) {
    return vendor_buttons::keyListButtons(report, 2, 7, true, reportID, true, &naga2014Button);
}

std::optional<uint32_t> razerNagaHex(Report report, uint32_t reportID, uint32_t productID) {
    return vendor_buttons::keyListButtons(report, 2, 7, true, reportID, true, &nagaHexButton, productID);
}

std::optional<uint32_t> razerMamba2012(Report report) {
    return vendor_buttons::keyListButtons(report, 3, 8, false, 0, true, &mamba2012Button);
}

}  // namespace extra_buttons

int setupDeviceRazer(MouseClass& mouse) {
    // A product id not listed below leaves this at -1, which goes to dispatched without any setup
    // having run.
    int s = -1;
    switch (mouse.pid) {
        case 0x0015:
        case 0x001F:
        case 0x0021:
        case 0x003E:
        case 0x003F:
        case 0x0040: s = razerNaga2014(mouse); break;
        case 0x0024:
        case 0x0025: s = razerMamba2012(mouse); break;
        case 0x0036:
        // A product added here gets the seven-key layout unless nagaHexButton is told otherwise.
        case 0x0050: s = razerNagaHex(mouse); break;
        default: break;
    }
    return dispatched(mouse, s);
}
