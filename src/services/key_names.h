#pragma once
// Key names, modifier names and the older modifier bits; the check against
// the installed sibling pane; the process-wide reference to the pane.
//
// Key codes are Mac virtual key codes throughout. The names of a modifier set
// read the event flags and the device-dependent left and right bits alike
// (settings/modifier_keys.h), so an action's modkeys and the flags a kind
// sends are named the same way. Keyboard layouts take a third encoding, the
// older modifier bits (Command 0x0100, Shift 0x0200, Caps Lock 0x0400, Option
// 0x0800, Control 0x1000), converted here from and to event flags only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/value.h"

namespace platform {
struct InputSource;
}

// The key code that stands for no key.
inline constexpr uint16_t kQV712noKeycode = 0xFFFF;

// The named keys (keys that type no character: arrows, function keys,
// keypad keys, modifiers), in their fixed order, name -> key code. Names
// beginning with "Ten" are keypad keys. Built on each call.
std::vector<std::pair<std::string, uint16_t>> QV712controlKeyTable();

// "cmd", "sht", "opt", "ctr", in that order, for each group with any of its
// bits set (device-independent or left or right), joined by " + ".
std::string QV712modkeysName(uint64_t modkeys);

// The code of a named key (names compare exactly); kQV712noKeycode when the
// name is not in the table.
uint16_t QV712controlKeycode(std::string_view name);
// The table's name of a key code; none for keys that type a character,
// which are named through the keyboard layout instead.
std::optional<std::string> QV712controlKeyname(uint16_t keycode);

// The text the key types under the key layout (at most 4 UTF-16 units):
// display action, dead keys off, the modifier state being the older bits of
// the flags. None when the key types nothing; a layout that cannot translate
// pushes its status and 7120110 and answers none.
std::optional<std::string> QV712characterFromUCKeyLayout(std::string_view keyLayout, uint32_t kbType, uint16_t keycode,
                                                         uint64_t modkeys);
// The same with the key layout of the input source; no source, or one
// without key layout data, fails as above.
std::optional<std::string> QV712characterFromInputSource(const platform::InputSource* source, uint32_t kbType,
                                                         uint16_t keycode, uint64_t modkeys);
// The key's text with Caps Lock on, so letters read in upper case; "unknown"
// when the key types nothing (or the translation failed).
std::string QV712letterKeyname(const platform::InputSource* source, uint32_t kbType, uint16_t keycode);

// Event flags -> older bits, and back (only the low 16 bits of the older
// form are read). Other bits are dropped both ways.
uint32_t QV712convertCocoaModkeysToCarbon(uint64_t modkeys);
uint64_t QV712convertCarbonModkeysToCocoa(uint64_t carbonModkeys);

// The message key (table "qv") that stops this product beside the installed
// sibling pane, or none: none when the sibling is not installed (version 0)
// or is from 1.3.3 up to but not including 2.0; "Please upgrade Driftel to
// the latest version." below 1.3.3; the upgrade-this-product text from 2.0 on.
// Versions are packed version numbers.
std::optional<std::string> QV712driftelError();
std::optional<std::string> QV712driftelError(uint32_t siblingVersion);

// The system's own texts, wording included, and keys of table "qv".
inline constexpr const char* kQV712upgradeDriftel = "Please upgrade Driftel to the latest version.";
inline constexpr const char* kQV712upgradeQuorvel =
    "This version does not have compatibility with Driftel currently you are using. Please upgrade Quorvel "
    "to the latest version.";

// An object whose values can be read by key, as the pane offers its state
// to the shared library. It answers none for a key it has no getter for.
// Going away, it withdraws itself from QV712setPrefPane, so the reference
// never outlives it.
class QV712KeyValueObject {
public:
    virtual ~QV712KeyValueObject();
    virtual std::optional<platform::Value> QV712valueForKey(std::string_view key) const = 0;
};

// Keeps a reference to the pane object (not owned); nullptr clears it. The
// pane sets it when it is shown; the agent never does.
void QV712setPrefPane(const QV712KeyValueObject* pane);
// The pane object's value for the key; none when no pane is set or it has no
// getter of that name.
std::optional<platform::Value> QV712prefpaneValue(std::string_view key);
