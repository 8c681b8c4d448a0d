#include "platform/keyboard/keyboard_layouts.h"

#include <algorithm>

namespace platform {

KeyboardKind keyboardKind(uint32_t keyboardType) {
    // The keyboard type numbers of ISO and JIS keyboards from the ADB models
    // on; everything else (40 and the older ANSI numbers among them) is ANSI.
    static constexpr uint32_t kISO[] = {7, 8, 9, 11, 13, 16, 20, 29, 41, 196, 199, 205};
    static constexpr uint32_t kJIS[] = {17, 21, 30, 42, 197, 200, 201, 206};
    if (std::find(std::begin(kJIS), std::end(kJIS), keyboardType) != std::end(kJIS)) return KeyboardKind::JIS;
    if (std::find(std::begin(kISO), std::end(kISO), keyboardType) != std::end(kISO)) return KeyboardKind::ISO;
    return KeyboardKind::ANSI;
}

std::optional<InputSource> KeyboardLayouts::find(std::string_view identifier) const {
    for (auto& s : inputSources())
        if (s.identifier == identifier) return s;
    return std::nullopt;
}

}  // namespace platform
