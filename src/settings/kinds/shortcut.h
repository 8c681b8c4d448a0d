#pragma once
// The Keyboard Shortcut kind: a button, tilt, wheel direction or chord types
// one key combination, a modifier-only combination, or a macro of up to 100
// entries of keys and waits. Entries are dictionaries; the functions on one
// entry live in namespace QV754, those on the action take the action.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"
#include "settings/kinds/dispatch.h"
#include "settings/modifier_keys.h"

class VT804ActionClass;

inline constexpr std::size_t kQV754maxEntries = 100;
inline constexpr std::size_t kQV754maxDisplayedNames = 10;
// The flags a recorded key keeps: Shift, Control, Option, Command.
inline constexpr uint64_t kQV754recordedFlags = kQV704flagShift | kQV704flagControl | kQV704flagOption |
                                                kQV704flagCommand;

namespace QV754 {

// Readers of one entry (a value of the wrong type reads as the default).
std::string op(const platform::Dictionary& entry);  // "Enter Key" when absent
std::string keyboardLayout(const platform::Dictionary& entry);
uint32_t keyboardType(const platform::Dictionary& entry);
std::string character(const platform::Dictionary& entry);
std::string keyname(const platform::Dictionary& entry);
uint16_t keycode(const platform::Dictionary& entry);  // 0xFFFF when none
uint64_t modkeys(const platform::Dictionary& entry);
std::string interval(const platform::Dictionary& entry);  // "0" when absent

bool isEnter(const platform::Dictionary& entry);
bool isWait(const platform::Dictionary& entry);
bool isNokey(const platform::Dictionary& entry);
bool isModkey(const platform::Dictionary& entry);
bool isLetterKey(const platform::Dictionary& entry);
bool isValidEnter(const platform::Dictionary& entry);
bool isValidWait(const platform::Dictionary& entry);
// Compared by value, never by hash.
bool isEqualToShortcut(const platform::Dictionary& entry, const platform::Dictionary& other);
std::optional<std::string> shortcutDisplayName(const platform::Dictionary& entry);

// Setters: a default value removes the key.
void setOp(platform::Dictionary& entry, std::string_view op);
void setKeyboardLayout(platform::Dictionary& entry, std::string_view layout);
void setKeyboardType(platform::Dictionary& entry, uint32_t type);
void setCharacter(platform::Dictionary& entry, std::string_view character);
void setKeyname(platform::Dictionary& entry, std::string_view name);
void setKeycode(platform::Dictionary& entry, uint16_t keycode);
void setModkeys(platform::Dictionary& entry, uint64_t flags);
void setInterval(platform::Dictionary& entry, std::string_view interval);
platform::Dictionary shortcutWithOp(std::string_view op, std::string_view kbLayout, uint32_t kbType,
                                    std::string_view character, std::string_view keyname, uint16_t keycode,
                                    uint64_t modkeys, std::string_view interval);

}  // namespace QV754

// 0 to 30 seconds.
bool validateQV754shortcutInterval(double seconds, platform::Error* error);

std::vector<std::string> QV754shortcutKeys();
// "Enter Key", "Wait", "No Action".
std::vector<std::string> QV754shortcutOps();

// The stored list (entries that are not dictionaries left out), else the
// default: empty on a two-way scroll, one empty entry elsewhere.
std::vector<platform::Dictionary> QV754shortcutList(const VT804ActionClass& action);
void setQV754shortcutList(VT804ActionClass& action, const std::vector<platform::Dictionary>& list);
bool QV754shortcutListCanRemove(const VT804ActionClass& action);
bool QV754shortcutContinuous(const VT804ActionClass& action);
void setQV754shortcutContinuous(VT804ActionClass& action, bool on);
// The valid Enter Keys and valid Waits in order; none without a valid key.
std::optional<std::vector<platform::Dictionary>> QV754validShortcutList(const VT804ActionClass& action);

// The editor's selection of entries, kept beside the action (the selected
// entry is the one at its last index); a change is announced under
// "QV754shortcutListSelectionIndexes". Forget drops it, silently, when the
// editor lets go of the action.
std::vector<std::size_t> QV754shortcutListSelectionIndexes(const VT804ActionClass& action);
void setQV754shortcutListSelectionIndexes(const VT804ActionClass& action, std::vector<std::size_t> indexes);
void QV754forgetShortcutListSelection(const VT804ActionClass& action);
std::optional<platform::Dictionary> QV754shortcutAtIndex(const VT804ActionClass& action, std::size_t index);
std::optional<platform::Dictionary> QV754selectedShortcut(const VT804ActionClass& action);
// Writes the entry (an empty one for none) over the selected one; nothing
// when the selection is out of range.
void QV754replaceSelectedShortcut(VT804ActionClass& action, const platform::Dictionary* entry);

std::string QV754shortcutOp(const VT804ActionClass& action);
void setQV754shortcutOp(VT804ActionClass& action, std::string_view op);
std::size_t QV754shortcutOpIX(const VT804ActionClass& action);
void setQV754shortcutOpIX(VT804ActionClass& action, std::size_t index);
std::string QV754shortcutInterval(const VT804ActionClass& action);
void setQV754shortcutInterval(VT804ActionClass& action, std::string_view interval);
std::string QV754shortcutKeyname(const VT804ActionClass& action);
uint64_t QV754shortcutModkeys(const VT804ActionClass& action);
// Recomputes a letter key's character under its stored layout.
void setQV754shortcutModkeys(VT804ActionClass& action, uint64_t flags);
std::vector<std::string> QV754selectedShortcutModkeys(const VT804ActionClass& action);
void setQV754selectedShortcutModkeys(VT804ActionClass& action, const std::vector<std::string>& names);

// The common key setter of the selected entry; the resulting key name, none
// when nothing is selected.
std::optional<std::string> QV754setKBLayout(VT804ActionClass& action, std::string_view kbLayout, uint32_t kbType,
                                            std::string_view character, std::string_view keyname, uint16_t keycode,
                                            uint64_t modkeys);
std::optional<std::string> QV754changeKey(VT804ActionClass& action, const QV704KeyEvent& event);
// The key-name combo box: item 0 clears the key, 1 and 2 are the back and
// forward presets of the first preferred language, later items named keys.
std::optional<std::string> QV754changeKeyByComboBox(VT804ActionClass& action, std::size_t item,
                                                    std::string_view itemText);

platform::Dictionary QV754funcWithShortcutOp(std::string_view op, std::string_view kbLayout, uint32_t kbType,
                                             std::string_view character, std::string_view keyname, uint16_t keycode,
                                             uint64_t modkeys, std::string_view interval, bool continuous);
std::string QV754displayShortcutFuncName(const VT804ActionClass& action);
bool QV754isEqualToShortcutFuncOfAction(const VT804ActionClass& action, const VT804ActionClass& other);
std::string QV754shortcutHelpText(const VT804ActionClass& action);
bool QV754shortcutWarning(VT804ActionClass& action, QV704Window* window);
std::optional<std::string> QV754validateShortcut(const VT804ActionClass& action);
std::string QV754shortcutIcon();

// The derived keys above that change with a stored key, the selection or
// another derived key, for the action's key observation.
std::vector<std::string> QV754keysAffecting(std::string_view derivedKey);

void QV754registerShortcutKind();
