#pragma once
// Key translation over libxkbcommon and the xkb-data rules, and the
// production keyboard layouts built on it.

#include <memory>
#include <string>
#include <vector>

#include "platform/keyboard/keyboard_layouts.h"
#include "platform/keyboard/layout_names.h"

namespace platform {

// Compiles one keymap per key layout on first use and keeps it. Safe from any
// thread (one lock around the keymaps).
//
// Modifiers: Shift and Caps Lock are xkb's Shift and Lock, Option is the
// layout's third-level chooser (a Mac's Option gives the third level),
// Control is xkb's Control, and Command changes nothing. Keypad keys always
// type digits, as a Mac's do. The keyboard type picks nothing: xkb keymaps
// have one table for every keyboard kind.
class XkbTranslator {
public:
    XkbTranslator();
    ~XkbTranslator();
    XkbTranslator(const XkbTranslator&) = delete;
    XkbTranslator& operator=(const XkbTranslator&) = delete;

    KeyTranslation translate(std::string_view keyLayout, uint32_t keyboardType, uint16_t keyCode,
                             uint32_t modifierState) const;
    uint32_t letterChangingModifiers(std::string_view keyLayout) const;
    // Whether the key layout names a layout that xkb-data can build.
    bool hasKeyData(std::string_view keyLayout) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The production session's layouts: those of XKB_DEFAULT_LAYOUT with
// XKB_DEFAULT_VARIANT (comma-separated lists, as xkb reads them), else "us".
// The first is current. Each is reported under its Mac identifier where the
// table has one (keyLayoutForXkbLayout). The keyboard type follows
// XKB_DEFAULT_MODEL (jp* JIS, pc101/pc104 ANSI, pc102/pc105 ISO); without a
// model a "us" first layout means ANSI, "jp" JIS, anything else ISO.
class XkbKeyboardLayouts final : public KeyboardLayouts {
public:
    XkbKeyboardLayouts();  // from the environment
    XkbKeyboardLayouts(const std::vector<XkbLayoutName>& layouts, const std::string& model);

    std::vector<InputSource> inputSources() const override { return sources_; }
    std::optional<InputSource> currentKeyboardLayout() const override;
    std::optional<InputSource> currentASCIICapableKeyboardLayout() const override;
    uint32_t keyboardType() const override { return keyboardType_; }
    KeyTranslation translate(std::string_view keyLayout, uint32_t keyboardType, uint16_t keyCode,
                             uint32_t modifierState) const override;
    uint32_t letterChangingModifiers(std::string_view keyLayout) const override;

private:
    std::vector<InputSource> sources_;
    uint32_t keyboardType_ = kKeyboardTypeANSI;
    XkbTranslator translator_;
};

}  // namespace platform
