#pragma once
// Input sources and key translation: which keyboard layouts the session has,
// which one is current, the keyboard type, and the text a key produces under
// a layout with a given modifier state.
//
// Key codes here are always Mac virtual key codes (0x00 is the key that
// types "a" on a U.S. layout), because they are what the settings store and
// setting files carry. The xkb implementation (xkb.h) turns them into key
// positions only at the moment of translation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The modifier state that translate() takes: the older modifier bits shifted
// right by 8 (0x0100 Command becomes 0x01, and so on). The right-hand bits
// count as their left-hand keys.
inline constexpr uint32_t kKeyStateCommand = 0x01;
inline constexpr uint32_t kKeyStateShift = 0x02;
inline constexpr uint32_t kKeyStateCapsLock = 0x04;
inline constexpr uint32_t kKeyStateOption = 0x08;
inline constexpr uint32_t kKeyStateControl = 0x10;
inline constexpr uint32_t kKeyStateRightShift = 0x20;
inline constexpr uint32_t kKeyStateRightOption = 0x40;
inline constexpr uint32_t kKeyStateRightControl = 0x80;

// The status translate() answers for a layout it has no key data for (the
// system's parameter error).
inline constexpr int32_t kKeyTranslateParamErr = -50;

// Most text one translation gives, in UTF-16 code units.
inline constexpr size_t kKeyTranslateMaxUnits = 4;

// Physical keyboard kinds, as the keyboard type number implies them.
enum class KeyboardKind { ANSI, ISO, JIS };
// 40 ANSI, 41 ISO, 42 JIS, and the older numbers of the same three kinds;
// an unknown number counts as ANSI.
KeyboardKind keyboardKind(uint32_t keyboardType);

// Typical keyboard type numbers.
inline constexpr uint32_t kKeyboardTypeANSI = 40;
inline constexpr uint32_t kKeyboardTypeISO = 41;
inline constexpr uint32_t kKeyboardTypeJIS = 42;

struct InputSource {
    std::string identifier;        // "com.apple.keylayout.US"
    std::string localizedName;     // "U.S."
    bool isKeyboardLayout = true;  // false for an input method's mode
    bool isASCIICapable = true;
    // The key layout data the source carries, named by the identifier that
    // translate() takes; empty when the source has none.
    std::string keyLayout;

    bool operator==(const InputSource&) const = default;
};

struct KeyTranslation {
    int32_t status = 0;  // 0, or a system status when the layout cannot translate
    std::string text;    // UTF-8, at most kKeyTranslateMaxUnits UTF-16 units; empty for none
};

// Implementations are safe to call from any thread.
class KeyboardLayouts {
public:
    virtual ~KeyboardLayouts() = default;

    // Every installed input source, enabled or not.
    virtual std::vector<InputSource> inputSources() const = 0;
    // The installed source with that identifier.
    std::optional<InputSource> find(std::string_view identifier) const;

    // The keyboard layout now in use; none only in a session without layouts.
    virtual std::optional<InputSource> currentKeyboardLayout() const = 0;
    // The current layout when it types ASCII, else the ASCII-capable one used
    // last (the first installed one when none was used yet).
    virtual std::optional<InputSource> currentASCIICapableKeyboardLayout() const = 0;

    // The keyboard type of the session's keyboard.
    virtual uint32_t keyboardType() const = 0;

    // The text that the key produces under the layout: display action, dead
    // keys off (a dead key gives its spacing character), Command ignored,
    // Option choosing the layout's third level, Control giving control
    // characters. A key the layout gives nothing for answers status 0 and no
    // text; a layout without key data answers kKeyTranslateParamErr.
    virtual KeyTranslation translate(std::string_view keyLayout, uint32_t keyboardType, uint16_t keyCode,
                                     uint32_t modifierState) const = 0;

    // The modifiers (kKeyState* bits of Command, Shift, Caps Lock, Option and
    // Control) that change what at least one key types under the layout;
    // 0 for a layout without key data.
    virtual uint32_t letterChangingModifiers(std::string_view keyLayout) const = 0;
};

}  // namespace platform
