#pragma once
// The window server's symbolic hot keys: system functions (Mission Control,
// Spotlight, the application switcher ...) by number, each with the key that
// performs it and whether it is enabled. Typing an enabled hot key's key
// performs it, and the key goes no further.

#include <cstdint>

namespace platform {

struct HotKeyValue {
    uint16_t keyEquivalent = 0;   // the character; 0xFFFF for none
    uint16_t virtualKeyCode = 0;  // the key code that performs it
    uint64_t modifiers = 0;       // device-independent flag masks
    friend bool operator==(const HotKeyValue&, const HotKeyValue&) = default;
};

class SymbolicHotKeys {
public:
    virtual ~SymbolicHotKeys() = default;
    virtual bool isEnabled(int32_t hotKey) = 0;
    // CGError statuses.
    [[nodiscard]] virtual int setEnabled(int32_t hotKey, bool enabled) = 0;
    [[nodiscard]] virtual int value(int32_t hotKey, HotKeyValue* out) = 0;
    [[nodiscard]] virtual int setValue(int32_t hotKey, const HotKeyValue& value) = 0;
};

}  // namespace platform
