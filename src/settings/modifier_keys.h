#pragma once
// Modifier keys as the settings and services read them. Two encodings meet
// here and are never mixed within one value:
//   - the device-dependent bits of the HID event flags, one bit per left or
//     right key: the keys an action's modkeys say must be held;
//   - the event-flag masks, one per key whatever its side: the keys a kind
//     sends with what it posts.
// The key-name module adds a third, the older bits keyboard layouts take
// (services/key_names.h).

#include <cstdint>

#include "platform/events/event.h"

// Device-dependent bits (an action's modkeys). The editor writes only the
// left-key bits; held right-key bits are folded onto them for lookups.
inline constexpr uint64_t kVT804leftControl = platform::kEventFlagDeviceLeftControl;
inline constexpr uint64_t kVT804leftShift = platform::kEventFlagDeviceLeftShift;
inline constexpr uint64_t kVT804rightShift = platform::kEventFlagDeviceRightShift;
inline constexpr uint64_t kVT804leftCommand = platform::kEventFlagDeviceLeftCommand;
inline constexpr uint64_t kVT804rightCommand = platform::kEventFlagDeviceRightCommand;
inline constexpr uint64_t kVT804leftOption = platform::kEventFlagDeviceLeftOption;
inline constexpr uint64_t kVT804rightOption = platform::kEventFlagDeviceRightOption;
inline constexpr uint64_t kVT804rightControl = platform::kEventFlagDeviceRightControl;

// Event-flag masks (what a kind sends), the system's own values.
inline constexpr uint64_t kQV704flagShift = platform::kCGEventFlagMaskShift;
inline constexpr uint64_t kQV704flagControl = platform::kCGEventFlagMaskControl;
inline constexpr uint64_t kQV704flagOption = platform::kCGEventFlagMaskAlternate;
inline constexpr uint64_t kQV704flagCommand = platform::kCGEventFlagMaskCommand;

// One modifier key in both encodings.
struct VT804ModifierKey {
    uint64_t flag;
    uint64_t left;
    uint64_t right;
};

// Command, Shift, Option, Control: the order in which names of modifier sets
// are listed.
inline constexpr VT804ModifierKey kVT804modifierKeys[] = {
    {kQV704flagCommand, kVT804leftCommand, kVT804rightCommand},
    {kQV704flagShift, kVT804leftShift, kVT804rightShift},
    {kQV704flagOption, kVT804leftOption, kVT804rightOption},
    {kQV704flagControl, kVT804leftControl, kVT804rightControl},
};

// The left-key bits of the keys whose event flag is set; other flags are
// dropped.
constexpr uint64_t VT804deviceBitsOfFlags(uint64_t flags) {
    uint64_t bits = 0;
    for (const VT804ModifierKey& key : kVT804modifierKeys)
        if (flags & key.flag) bits |= key.left;
    return bits;
}
