#pragma once
// The simulated session's keyboard: which input sources the virtual Mac has,
// which one is selected and its keyboard type. Text comes from the real xkb
// translation, so a test sees the characters a layout really types.
//
// A new session has the U.S. layout only, selected, on an ANSI keyboard.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard/keyboard_layouts.h"
#include "platform/keyboard/xkb.h"

namespace platform {
struct Platform;
}

namespace sim {

class Keyboard final : public platform::KeyboardLayouts {
public:
    Keyboard();
    void fill(platform::Platform& p);

    // Installs a source of the identifier table ("com.apple.keylayout.German",
    // a Japanese input mode, "xkb:de(neo)"); false for an unknown identifier.
    // Installing again changes nothing.
    bool install(std::string_view identifier);
    // Installs any source, also one without key layout data.
    void install(const platform::InputSource& source);
    // Removes every source (the selection with them).
    void removeAll();
    // Makes an installed source current; false when it is not installed.
    bool select(std::string_view identifier);
    void setKeyboardType(uint32_t type);

    std::vector<platform::InputSource> inputSources() const override;
    std::optional<platform::InputSource> currentKeyboardLayout() const override;
    std::optional<platform::InputSource> currentASCIICapableKeyboardLayout() const override;
    uint32_t keyboardType() const override;
    platform::KeyTranslation translate(std::string_view keyLayout, uint32_t keyboardType, uint16_t keyCode,
                                       uint32_t modifierState) const override;
    uint32_t letterChangingModifiers(std::string_view keyLayout) const override;

private:
    mutable std::mutex mutex_;
    std::vector<platform::InputSource> sources_;
    std::string current_;
    std::string lastASCIICapable_;
    uint32_t keyboardType_ = platform::kKeyboardTypeANSI;
    platform::XkbTranslator translator_;
};

}  // namespace sim
