#pragma once
// The Logitech G-series gaming mice: the agent takes over the mouse's own
// profile (host mode), sets the resolution of the device record's DPI levels,
// shows the level on the mouse's LEDs for a few seconds, reads the battery
// level, and turns extra buttons reported on the vendor interface into
// synthetic clicks. The Logitech dispatch calls these handlers.
//
// Model handlers serve the pending bits (MouseClass::deviceStatus) and answer
// 0, a system status of device I/O, or an own code. Device operations take
// the Device Control operation ("Default DPI", "DPI Up", "DPI Down", "DPI
// Cycle", "DPI Current", "Battery Level") and answer 0 or an own code: a
// report the mouse refuses, or a resolution the record or the model cannot
// give, is pushed and skipped, and the level stays. Main thread only; the
// long sequences (G500 and G502 setup, G700 resolution, G900 setup) run on
// the setup queue by themselves.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/hid/hid_device.h"

class MouseClass;

// --- model handlers (by product id, from the Logitech dispatch)
int logitechG3(MouseClass& mouse);
int logitechG5(MouseClass& mouse);
int logitechG300(MouseClass& mouse);
int logitechG400(MouseClass& mouse);
int logitechG402(MouseClass& mouse);
int logitechG403(MouseClass& mouse);
int logitechG500(MouseClass& mouse);
int logitechG502(MouseClass& mouse);
int logitechG600(MouseClass& mouse);
int logitechG602(MouseClass& mouse);
int logitechG700(MouseClass& mouse);
int logitechG900(MouseClass& mouse);

// --- device operations
int logitechG300DeviceControl(MouseClass& mouse, std::string_view operation);
int logitechG402DeviceControl(MouseClass& mouse, std::string_view operation);
int logitechG502DeviceControl(MouseClass& mouse, std::string_view operation);
int logitechG600DeviceControl(MouseClass& mouse, std::string_view operation);
int logitechG602DeviceControl(MouseClass& mouse, std::string_view operation);
int logitechG700DeviceControl(MouseClass& mouse, std::string_view operation);
int logitechG900DeviceControl(MouseClass& mouse, std::string_view operation);

// --- the level and resolution of an operation: c is the current level. The
// answer is 0, or 6073560 for an operation that is not a DPI operation (the
// level then stays c). dpi is 0 for an invalid level or value.
int logitechGetDPI(MouseClass& mouse, int32_t* dpi, int32_t* level, std::string_view operation, int32_t curLevel);

// --- the vendor interface's reports, read only within their length
namespace logitech_gaming {

// G403: the held extra buttons (bits 3 to 5) of a 0x11 report of feature 0x10;
// none for any other report.
std::optional<uint32_t> g403Buttons(const uint8_t* report, size_t length);
// G600: the held extra buttons (bits 0 to 4) of the 5-byte vendor value
// (usage 0xFF80/0x80); none for any other value.
std::optional<uint32_t> g600Buttons(uint32_t usagePage, uint32_t usage, const uint8_t* value, size_t length);

}  // namespace logitech_gaming
