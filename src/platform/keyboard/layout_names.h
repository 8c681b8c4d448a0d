#pragma once
// Mac input source identifiers and the xkb layouts that stand in for them.
// Stored settings name layouts by their Mac identifier
// ("com.apple.keylayout.German"); xkb knows them as layout and variant
// ("de", "mac"). A layout xkb has and no Mac identifier covers is named
// "xkb:<layout>" or "xkb:<layout>(<variant>)".

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/keyboard/keyboard_layouts.h"

namespace platform {

struct XkbLayoutName {
    std::string layout;   // "de"
    std::string variant;  // "mac", or empty for the layout's basic form

    bool operator==(const XkbLayoutName&) const = default;
};

struct MacLayoutEntry {
    std::string_view identifier;     // "com.apple.keylayout.German"
    std::string_view localizedName;  // "German"
    std::string_view xkbLayout;      // "de"
    std::string_view xkbVariant;     // "mac"
    bool isKeyboardLayout;           // false for the modes of an input method
    bool isASCIICapable;
};

// The fixed table, in the order a reverse lookup prefers.
std::span<const MacLayoutEntry> macLayoutTable();

// The xkb layout behind a key layout identifier: a Mac identifier of the
// table, a mode of the Japanese input method (every one types with the
// Japanese layout), or the "xkb:" form. None for anything else.
std::optional<XkbLayoutName> xkbLayoutForKeyLayout(std::string_view keyLayout);

// The input source a Mac identifier (or an "xkb:" name) stands for, with its
// key layout data; none for an identifier this table does not know.
std::optional<InputSource> knownInputSource(std::string_view identifier);

// The identifier to report for an xkb layout: the table's entry with the
// same layout and variant, else (for the basic form or the mac variant) the
// first entry of the same layout, else the "xkb:" form.
std::string keyLayoutForXkbLayout(const XkbLayoutName& name);

}  // namespace platform
