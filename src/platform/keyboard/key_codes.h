#pragma once
// Mac virtual key codes and the key positions they stand for. Stored
// settings keep Mac codes; the Linux side of the keyboard (xkb keymaps, evdev
// devices) knows keys by their evdev code, so the two meet only here.

#include <cstdint>
#include <optional>

#include "platform/keyboard/keyboard_layouts.h"

namespace platform {

// A few Mac virtual key codes that code outside this table names.
inline constexpr uint16_t kVK_ANSI_A = 0x00;
inline constexpr uint16_t kVK_ANSI_S = 0x01;
inline constexpr uint16_t kVK_ANSI_Z = 0x06;
inline constexpr uint16_t kVK_ISO_Section = 0x0A;
inline constexpr uint16_t kVK_ANSI_Q = 0x0C;
inline constexpr uint16_t kVK_ANSI_2 = 0x13;
inline constexpr uint16_t kVK_ANSI_LeftBracket = 0x21;
inline constexpr uint16_t kVK_ANSI_L = 0x25;
inline constexpr uint16_t kVK_ANSI_Grave = 0x32;
inline constexpr uint16_t kVK_Return = 0x24;
inline constexpr uint16_t kVK_Shift = 0x38;
inline constexpr uint16_t kVK_JIS_Yen = 0x5D;
inline constexpr uint16_t kVK_JIS_Underscore = 0x5E;
inline constexpr uint16_t kVK_JIS_KeypadComma = 0x5F;
inline constexpr uint16_t kVK_JIS_Eisu = 0x66;
inline constexpr uint16_t kVK_JIS_Kana = 0x68;

// The evdev key code (linux/input-event-codes.h) of the key at the Mac
// code's position; none for codes no key has. The Enter key of old portables
// (0x34) shares the keypad Enter's position. On ISO keyboards the key left of
// "1" reports 0x0A and the key beside the left Shift 0x32, the other way
// round from ANSI keyboards, so the position of those two depends on the kind.
std::optional<uint16_t> evdevKeyForMacKeyCode(uint16_t macKeyCode, KeyboardKind kind = KeyboardKind::ANSI);

// The Mac virtual key code of an evdev key; none for keys Macs do not have.
std::optional<uint16_t> macKeyCodeForEvdevKey(uint16_t evdevKey, KeyboardKind kind = KeyboardKind::ANSI);

// xkb numbers keys as evdev code + 8.
inline constexpr uint32_t kXkbEvdevOffset = 8;

}  // namespace platform
