#pragma once
// HID report descriptors of the simulated devices, written from the standard
// items of the HID usage tables (Generic Desktop 0x01, Keyboard 0x07, LEDs
// 0x08, Button 0x09, Consumer 0x0C, Digitizer 0x0D, vendor 0xFF00). Each one
// is shaped like what a real device of its kind reports; the layout of its
// reports is given beside its bytes in descriptors.cpp. Bit offsets count from
// the first byte after the report id.

#include <cstdint>
#include <span>
#include <string_view>

namespace sim::descriptors {

// 3 buttons, 5 bits padding, X, Y, wheel of 8 bits; no report id. The first
// three bytes are the boot-protocol mouse report.
std::span<const uint8_t> bootMouse();

// Report id 1: 5 buttons, 3 bits padding, 16-bit X and Y, 8-bit wheel and
// AC Pan (horizontal wheel).
std::span<const uint8_t> wheelMouse();

// Report id 1: 8 buttons, 16-bit X and Y, 8-bit wheel; report id 2: a vendor
// application collection (page 0xFF00) with a nested collection of a
// vendor-defined type, input and output.
std::span<const uint8_t> gamingMouse();

// 4 buttons, 4 bits padding, 8-bit X and Y; no wheel, no report id.
std::span<const uint8_t> trackball();

// The boot keyboard: modifiers, a reserved byte, six key codes; LED output.
// A mouse's keyboard interface.
std::span<const uint8_t> bootKeyboard();

// Report id 3: one 16-bit consumer usage; report id 4: system power down,
// sleep and wake.
std::span<const uint8_t> consumerControl();

// A receiver's vendor interface: report id 0x10 (short, 6 bytes) and 0x11
// (long, 19 bytes), input and output, usage page 0xFF00.
std::span<const uint8_t> receiverVendor();

// Report id 2: 5 buttons, 12-bit X and Y, 8-bit wheel and AC Pan (the AC Pan
// usage as a 4-byte usage carrying its page).
std::span<const uint8_t> bluetoothMouse();

// A multi-touch surface: report id 1 with one finger (tip, confidence,
// contact id, 16-bit X and Y), the contact count and a button; feature report
// id 2 with the maximal contact count.
std::span<const uint8_t> touchSurface();

// A mouse with a touch surface: report id 0x10 the pointer (2 buttons, 16-bit
// X and Y), report id 0x29 a 63-byte vendor report of touch data.
std::span<const uint8_t> gestureMouse();

struct Entry {
    std::string_view name;
    std::span<const uint8_t> bytes;
};

// Every descriptor above, by its function's name.
std::span<const Entry> all();

}  // namespace sim::descriptors
