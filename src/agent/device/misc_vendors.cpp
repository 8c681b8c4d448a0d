// The smaller makers' mice: extra buttons as keys or consumer codes of a
// keyboard interface, or as spare bits of the pointer report.
#include "agent/device/vendor_buttons.h"

using namespace vendor_buttons;
using extra_buttons::Report;

namespace {

// A byte of the report, none past its end.
std::optional<uint8_t> byteAt(Report report, size_t i) {
    if (i >= report.size()) return std::nullopt;
    return report[i];
}

// Consumer code in byte 1 of report 3: a code of the table, or no button.
std::optional<uint32_t> consumerCodeButtons(Report report, uint32_t reportID,
                                            std::initializer_list<std::pair<uint8_t, int>> codes) {
    // nullopt and 0 are different answers: nullopt means the report says nothing about these
    // buttons (another report ID, or no byte 1), while 0 means that it does and none of them is
    // held.
    if (reportID != 3) return std::nullopt;
    const std::optional<uint8_t> code = byteAt(report, 1);
    if (!code) return std::nullopt;
    // One code per report, so at most one bit is set. With the table {0xEA, 5}, {0xE9, 6}, {0x23,
    // 7} the code 0xE9 gives 1 << 6 = 0x40; a code outside the table falls through to 0 and reads
    // as released.
    for (auto [c, button] : codes)
        if (c == *code) return uint32_t(1) << button;
    return 0;
}

// Key maps answer a button index, or -1 for a key that is no button. The codes come in two
// separate runs, yet the indexes run on from 6 to 11, the range given to AsusSpatha_Callback.
int asusSpathaButton(uint8_t key, uint32_t) {
    switch (key) {
        case 0x24: return 6;
        case 0x25: return 7;
        case 0x26: return 8;
        case 0x27: return 9;
        case 0x2D: return 10;
        case 0x2E: return 11;
        default: return -1;
    }
}

int contourButton(uint8_t key, uint32_t) {
    if (key == 0x06) return 3;
    if (key == 0x19) return 4;
    return -1;
}

// Ten consecutive key codes become buttons 5 to 14: 0x1E gives 5 + 0 and 0x27 gives 5 + 9. The
// Funtech and Roccat parsers both rest on this, so a new base moves the buttons of both.
int numberRowButton(uint8_t key, uint32_t) { return key >= 0x1E && key <= 0x27 ? 5 + (key - 0x1E) : -1; }

int roccatNythButton(uint8_t key, uint32_t) {
    if (key == 0x2D) return 15;
    if (key == 0x2E) return 16;
    return numberRowButton(key, 0);
}

// Only the lowest bit of the key counts: an even code gives 5, an odd one 6. There is no -1 here,
// so a key that reaches this map is not rejected.
int steelSeriesButton(uint8_t key, uint32_t) { return key & 1 ? 6 : 5; }

// --- keyboard-interface callbacks

template <std::optional<uint32_t> (*Parse)(Report, uint32_t, uint32_t), uint32_t Range>
void keyboardCallback(MouseClass& mouse, platform::IOReturn result, platform::HidDevice&, uint32_t, uint32_t reportID,
                      const uint8_t* report, size_t length) {
    // Parser and range are template arguments, so each instance is a plain function that can serve
    // as a MouseReportCallback. The product ID goes along because redragonM902 lays out its
    // buttons by model.
    keyboardReport(mouse, result, Parse(reportOf(report, length), reportID, mouse.pid), Range);
}

// The parsers in the one shape the callback takes.
std::optional<uint32_t> allreli(Report r, uint32_t id, uint32_t) { return extra_buttons::allreliM910(r, id); }
std::optional<uint32_t> asus(Report r, uint32_t, uint32_t) { return extra_buttons::asusSpatha(r); }
std::optional<uint32_t> etekcity(Report r, uint32_t id, uint32_t) { return extra_buttons::etekcityM910(r, id); }
std::optional<uint32_t> contour(Report r, uint32_t, uint32_t) { return extra_buttons::contourRollerMouseRed(r); }
std::optional<uint32_t> funtech(Report r, uint32_t, uint32_t) { return extra_buttons::funtech19Keys(r); }
std::optional<uint32_t> roccat(Report r, uint32_t, uint32_t) { return extra_buttons::roccatNyth(r); }
std::optional<uint32_t> speedLink(Report r, uint32_t, uint32_t) { return extra_buttons::speedLinkDecus(r); }
std::optional<uint32_t> steelSeries(Report r, uint32_t id, uint32_t) { return extra_buttons::steelSeries(r, id); }

// Each range spans the indexes its parser can set; the table of allreliM910 yields 5, 6 and 7. A
// button added outside the range would be a bit of the state but no button of its own.
constexpr auto& AllreliM910_Callback = keyboardCallback<&allreli, buttonRange(5, 7)>;
constexpr auto& AsusSpatha_Callback = keyboardCallback<&asus, buttonRange(6, 11)>;
constexpr auto& EtekcityM910_Callback = keyboardCallback<&etekcity, buttonRange(5, 6)>;
constexpr auto& ContourRollerMouseRed_Callback = keyboardCallback<&contour, buttonRange(3, 4)>;
constexpr auto& Funtech19Keys_Callback = keyboardCallback<&funtech, buttonRange(5, 14)>;
constexpr auto& RedragonM902_Callback = keyboardCallback<&extra_buttons::redragonM902, buttonRange(3, 7)>;
constexpr auto& RoccatNyth_Callback = keyboardCallback<&roccat, buttonRange(5, 16)>;
constexpr auto& SpeedLinkDecus_Callback = keyboardCallback<&speedLink, buttonRange(3, 4)>;
constexpr auto& SteelSeries_Callback = keyboardCallback<&steelSeries, buttonRange(5, 6)>;

// --- setups

int keyboardModel(MouseClass& mouse, MouseReportCallback callback, int failureCode, uint32_t usagePage = 1,
                  uint32_t usage = 6) {
    // Page 1 with usage 6 is the HID keyboard, which suits nearly all models here; one whose codes
    // come from a consumer control collection passes 12 and 1 instead.
    return keyboardSetup(mouse,
                         {.usagePage = usagePage, .usage = usage, .callback = callback, .failureCode = failureCode});
}

// Neither has a callback, because the buttons of both models are parsed from the pointer report.
// The pointer models below keep the address of these objects, so they need static lifetime.
const KeyboardInterface kPlatinumKeys{.failureCode = 6970748};
const KeyboardInterface kRival700Keys{.failureCode = 6971398};

const PointerModel kCorsairScimitar{&extra_buttons::corsairScimitar, buttonRange(3, 16), true};
const PointerModel kSamsungETMP900D{&extra_buttons::samsungETMP900D, buttonRange(3, 3), true};
const PointerModel kRGoTools{&extra_buttons::rgoTools, buttonRange(3, 4)};
const PointerModel kPlatinumBT8Button{&extra_buttons::platinumBT8Button, buttonRange(5, 6), false, &kPlatinumKeys};
const PointerModel kSteelSeriesRival500{&extra_buttons::steelSeriesRival500, buttonRange(8, 12)};
const PointerModel kSteelSeriesRival700{&extra_buttons::steelSeriesRival700, buttonRange(2, 6), false, &kRival700Keys};

}  // namespace

namespace extra_buttons {

std::optional<uint32_t> allreliM910(Report report, uint32_t reportID) {
    return consumerCodeButtons(report, reportID, {{0xEA, 5}, {0xE9, 6}, {0x23, 7}});
}

std::optional<uint32_t> asusSpatha(Report report) {
    return keyListButtons(report, 2, 9, false, 0, true, &asusSpathaButton);
}

// The codes are shared with allreliM910 but the buttons are swapped: 0xE9 is 5 here and 6 there,
// so the two tables cannot be merged.
std::optional<uint32_t> etekcityM910(Report report, uint32_t reportID) {
    return consumerCodeButtons(report, reportID, {{0xE9, 5}, {0xEA, 6}});
}

std::optional<uint32_t> contourRollerMouseRed(Report report) {
    return keyListButtons(report, 2, 7, false, 0, false, &contourButton);
}

std::optional<uint32_t> funtech19Keys(Report report) {
    return keyListButtons(report, 2, 7, false, 0, true, &numberRowButton);
}

// The buttons come as modifier keys: Left Alt, Left Control and Left Shift.
std::optional<uint32_t> redragonM902(Report report, uint32_t reportID, uint32_t productID) {
    if (reportID != 0) return std::nullopt;
    const std::optional<uint8_t> modifiers = byteAt(report, 0);
    if (!modifiers) return std::nullopt;
    // The three keys take consecutive buttons from this one on. A modifier byte of 0x05 holds the
    // first two: on 0xFC0B that is bits 3 and 4, 0x18, and on 0xFC01 bits 5 and 6, 0x60.
    const unsigned first = productID == 0xFC0B || productID == 0xFA56 ? 3 : 5;
    uint32_t held = 0;
    // The buttons do not follow the order of the modifier bits (0x04, then 0x01, then 0x02), so
    // each is tested by itself instead of shifting the group.
    if (*modifiers & 0x04) held |= uint32_t(1) << first;
    if (*modifiers & 0x01) held |= uint32_t(1) << (first + 1);
    if (*modifiers & 0x02) held |= uint32_t(1) << (first + 2);
    return held;
}

std::optional<uint32_t> roccatNyth(Report report) {
    return keyListButtons(report, 2, 7, false, 0, true, &roccatNythButton);
}

std::optional<uint32_t> speedLinkDecus(Report report) {
    const std::optional<uint8_t> kind = byteAt(report, 0);
    if (!kind) return std::nullopt;
    // Another kind of report counts as nothing held, while kind 1 gives exactly one button: 3
    // (0x08) if byte 2 is nonzero, 4 (0x10) if it is zero or absent.
    if (*kind != 1) return 0;
    return uint32_t(1) << (byteAt(report, 2).value_or(0) != 0 ? 3 : 4);
}

std::optional<uint32_t> steelSeries(Report report, uint32_t reportID) {
    return keyListButtons(report, 2, 7, true, reportID, true, &steelSeriesButton);
}

// Fourteen buttons: three bits at the top of byte 1, the rest in bytes 2
// and 3 above them.
std::optional<uint32_t> corsairScimitar(Report report) {
    if (report.size() < 4 || report[0] != 3) return std::nullopt;
    const uint32_t high = uint32_t(report[2]) | uint32_t(report[3]) << 8;
    const uint32_t d = (high << 2 | uint32_t(report[1]) >> 5) & 0x3FFF;
    // The mask leaves bits 0 to 13, and this shift puts them at buttons 3 to 16, the range in
    // kCorsairScimitar.
    return d << 3;
}

std::optional<uint32_t> samsungETMP900D(Report report) {
    if (report.size() < 2 || report[0] != 5) return std::nullopt;
    return (report[1] & 0x01u) << 3;
}

std::optional<uint32_t> rgoTools(Report report) {
    const std::optional<uint8_t> b = byteAt(report, 1);
    if (!b) return std::nullopt;
    return *b & 0x18u;
}

std::optional<uint32_t> platinumBT8Button(Report report) {
    const std::optional<uint8_t> b = byteAt(report, 1);
    if (!b) return std::nullopt;
    // Bits 6 and 7 move down by one to buttons 5 and 6: 0x80 gives 0x40, and 0xC0 gives 0x60.
    return (*b & 0xC0u) >> 1;
}

std::optional<uint32_t> steelSeriesRival500(Report report) {
    if (report.size() < 9) return std::nullopt;
    const uint32_t b7 = report[7], b8 = report[8];
    // Three groups close up to buttons 8 to 12: bit 7 of byte 7 goes to 8, bits 0 to 2 of byte 8
    // go to 9 to 11, and its bit 5 goes to 12. With byte 7 zero and byte 8 = 0x21 the result is
    // 0x200 | 0x1000 = 0x1200.
    return (b7 & 0x80u) << 1 | (b8 & 0x07u) << 9 | (b8 & 0x20u) << 7;
}

// Bit 7 is kept in the state but is no button of its own.
std::optional<uint32_t> steelSeriesRival700(Report report) {
    const std::optional<uint8_t> b = byteAt(report, 7);
    if (!b) return std::nullopt;
    return *b & 0xFCu;
}

}  // namespace extra_buttons

int setupDeviceMisc(MouseClass& mouse) {
    // Stays -1 for a vendor or product that no case takes; dispatched() receives it just like the
    // answer of a real setup.
    int s = -1;
    const uint32_t p = mouse.pid;
    switch (mouse.vid) {
        case 0x04D9:
            if (p == 0xFC01 || p == 0xFC06 || p == 0xFC0B || p == 0xFA56)
                s = keyboardModel(mouse, &RedragonM902_Callback, 6970873);
            else if (p == 0xA09F)
                s = keyboardModel(mouse, &AllreliM910_Callback, 6970160);
            break;
        case 0x04E8:
            if (p == 0xA004) s = pointerSetup(mouse, kSamsungETMP900D);
            break;
        case 0x0603: s = pointerSetup(mouse, kRGoTools); break;
        case 0x0A5C:
            if (p == 0xF789) s = pointerSetup(mouse, kPlatinumBT8Button);
            break;
        case 0x0B05:
            if (p == 0x1824 || p == 0x181C) s = keyboardModel(mouse, &AsusSpatha_Callback, 6970252);
            break;
        case 0x0B33:
            if (p == 0x1000) s = keyboardModel(mouse, &ContourRollerMouseRed_Callback, 6970445);
            break;
        // Two products carry their buttons in the pointer report, each in its own layout; the
        // vendor's other products are handled as keyboard models.
        case 0x1038:
            if (p == 0x1700)
                s = pointerSetup(mouse, kSteelSeriesRival700);
            else if (p == 0x170E)
                s = pointerSetup(mouse, kSteelSeriesRival500);
            else
                s = keyboardModel(mouse, &SteelSeries_Callback, 6971247);
            break;
        case 0x12C9: s = keyboardModel(mouse, &Funtech19Keys_Callback, 6970659); break;
        case 0x1B1C:
            if (p == 0x1B1E) s = pointerSetup(mouse, kCorsairScimitar);
            break;
        case 0x1D57:
            if (p == 0xFA60) s = keyboardModel(mouse, &EtekcityM910_Callback, 6970357, 12, 1);
            break;
        case 0x1E7D:
            if (p == 0x2E7D) s = keyboardModel(mouse, &RoccatNyth_Callback, 6971031);
            break;
        case 0x1EA7:
            if (p == 0x1006) s = keyboardModel(mouse, &SpeedLinkDecus_Callback, 6971161);
            break;
        default: break;
    }
    return dispatched(mouse, s);
}
