#pragma once
// The HID system handle: the system-wide pointer and keyboard settings and
// event posting below the window server.
//
// Acceleration settings are kept by key as 16.16 values: a value written is
// read back rounded to 1/65536.

#include <cstdint>
#include <string_view>

#include "platform/hid/io_return.h"

namespace platform {

using HidSystemHandle = uint32_t;  // 0 is closed

// Event types of postEvent.
inline constexpr uint32_t kNXKeyDown = 10;
inline constexpr uint32_t kNXKeyUp = 11;
inline constexpr uint32_t kNXSystemDefined = 14;
// The key code of the power key in a key event's data.
inline constexpr uint16_t kNXPowerKeyCode = 0x7F;
inline constexpr uint32_t kNXEventDataVersion = 2;

struct HidSystemEvent {
    uint32_t type = 0;
    int16_t x = 0;  // location
    int16_t y = 0;
    uint16_t keyCode = 0;
    uint16_t charSet = 0;
    uint16_t charCode = 0;
    bool repeat = false;
    uint32_t eventDataVersion = kNXEventDataVersion;
    uint32_t flags = 0;
    uint32_t options = 0;
};

class HidSystem {
public:
    virtual ~HidSystem() = default;
    // 0 when the HID system cannot be reached.
    virtual HidSystemHandle open() = 0;
    virtual void close(HidSystemHandle handle) = 0;

    [[nodiscard]] virtual IOReturn getAccelerationWithKey(HidSystemHandle handle, std::string_view key,
                                                          double* value) = 0;
    [[nodiscard]] virtual IOReturn setAccelerationWithKey(HidSystemHandle handle, std::string_view key,
                                                          double value) = 0;
    // Seconds.
    virtual double clickTime(HidSystemHandle handle) = 0;
    virtual double keyRepeatThreshold(HidSystemHandle handle) = 0;
    virtual double keyRepeatInterval(HidSystemHandle handle) = 0;

    [[nodiscard]] virtual IOReturn postEvent(HidSystemHandle handle, const HidSystemEvent& event) = 0;
};

}  // namespace platform
