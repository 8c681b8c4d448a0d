#pragma once
// Per-kind dispatch of actions: every action kind (by its selector index)
// registers the operations it implements itself; what a kind leaves empty
// falls back to the common operation. On top of the registry sit the
// operations common to all kinds: display texts of inherited actions, help
// texts, warnings, validation of whole lists, operation names made from the
// device's part names, and the kind menu of the action editor.
//
// The kinds of this library are listed in settings/kinds/builtin_kinds.h and
// register at the first lookup. The list and device-settings modules are
// called directly; the few calls a test may answer itself go through
// QV704testSeam.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/store/context.h"
#include "settings/modifier_keys.h"

class VT804ActionClass;
class VT802DeviceClass;

// The window a sheet is attached to. The pane hands its own windows through
// this opaque type; the library only passes it on (nullptr: no window, so
// nothing is shown and the warning is only computed).
struct QV704Window;

// A key press as the action editor's key fields receive it: a Mac virtual
// key code, the characters the event typed, its event flags.
struct QV704KeyEvent {
    uint16_t keyCode = 0xFFFF;
    std::string characters;
    uint64_t modifierFlags = 0;
};

// Selector indexes of the kinds (positions in VT804selectorList).
enum : std::size_t {
    kQV704sameAsDefault = 0,
    kQV704sameAsNoModkeys = 1,
    kQV704undefined = 2,
    kQV704noAction = 3,
    kQV704compound = 4,
    kQV704click = 5,
    kQV704scroll = 6,
    kQV704shortcut = 7,
    kQV704system = 8,
    kQV704switcher = 9,
    kQV704music = 10,
    kQV704mission = 11,
    kQV704snapping = 12,
    kQV704open = 13,
    kQV704deviceControl = 14,
};

// What one kind implements. Every member may be left empty; the dispatch then
// uses the common operation named in the comment.
struct QV704KindOps {
    // Display text of the function. Empty: the localized kind name.
    std::function<std::string(const VT804ActionClass& action)> displayFuncName;
    // Equality of the functions of two actions (the first is of this kind).
    // Empty: the kind names are compared.
    std::function<bool(const VT804ActionClass& action, const VT804ActionClass& other)> isEqualToFuncOfAction;
    // The kind's own func keys, in order (the common keys excluded). Empty:
    // no kind keys.
    std::function<std::vector<std::string>()> funcKeys;
    // The act dictionaries of the two halves of a two-way scroll action, in
    // the order of the scroll's halves; an empty vector for none (the action
    // is then dropped from lists). Empty: the generic split (both halves
    // carry the action's function unchanged).
    std::function<std::vector<platform::Dictionary>(const VT804ActionClass& action)> actDicsForTwoWayScroll;
    // An English message when the function is not acceptable, none when it
    // is. Empty: always valid.
    std::function<std::optional<std::string>(const VT804ActionClass& action)> validate;
    // The icon's image name. Empty: the action's generic icon.
    std::function<std::optional<std::string>()> iconName;
    // Moves the action to another button set and scroll, adjusting its
    // function to the new position. Empty: setButton(button, scroll).
    std::function<void(VT804ActionClass& action, uint64_t button, std::string_view scroll)> setButton;
    // The kind's warning, computed for an action whose actual action (the one
    // that applies) is of this kind, and shown on the window when one is
    // given. Answers whether there is a warning. Empty: the repeat warning
    // without a message (QV704repeatWarning).
    std::function<bool(VT804ActionClass& action, const VT804ActionClass& actual, QV704Window* window)> warning;
    // Key capture of the editor's key field; answers the key name to show.
    // Empty: key events are ignored.
    std::function<std::optional<std::string>(VT804ActionClass& action, const QV704KeyEvent& event)> changeKey;
    // The kind's help text for the editor. Empty: the action's initial help.
    std::function<std::string(const VT804ActionClass& action)> helpText;
    // The title of the kind's item in the kind menu of the action's position.
    // Empty: the localized kind name (table "qvdr").
    std::function<std::string(const VT804ActionClass& action)> selectorMenuTitle;
    // The kind's op for an action that stores none, at the action's position.
    // Empty: the kind has no op.
    std::function<std::string(const VT804ActionClass& action)> initialOp;
    // The items of the kind's op menu at the action's position, under the
    // running AppKit version ("-" a separator). Empty: the kind has no menu.
    std::function<std::vector<std::string>(const VT804ActionClass& action)> opItems;
};

// Registers (or replaces) the operations of the kind with that selector
// index. Main thread, before actions are used.
void QV704registerKind(std::size_t selectorIX, QV704KindOps ops);
// The registered operations of a kind; nullptr for kinds 0 to 3, unknown
// indexes and kinds nobody registered.
const QV704KindOps* QV704kindOps(std::size_t selectorIX);

// The device operations of a device's definition.
struct QV702DeviceOps {
    std::vector<std::string> ops;        // the names the agent acts on
    std::vector<std::string> localized;  // their titles, same order (empty: the names)
};

// Test seam: the calls into the list, device-settings and alert modules that
// a test of the kinds may answer itself, so that it needs no device
// definition, no effective list and no window. Every member is empty in the
// product, and an empty member calls the function named in its comment.
struct QV704TestSeam {
    // QV704actualAction: the action that applies in place of an inherited one.
    std::function<std::shared_ptr<VT804ActionClass>(const VT804ActionClass& action)> actualAction;
    // QV704chordingOperations: the chords that begin with the action's buttons.
    std::function<std::string(const VT804ActionClass& action)> chordingOperations;
    // VT804searchActionForButton over QV704appActionList: the function that
    // applies to a single button in the action's application.
    std::function<std::shared_ptr<VT804ActionClass>(const VT804ActionClass& action, uint64_t button, uint64_t modkeys)>
        searchAppAction;
    // QV702partNameForButtonIX and QV702partNameForScroll: the device's names.
    std::function<std::string(const VT802DeviceClass& device, std::size_t buttonIX)> partNameForButtonIX;
    std::function<std::string(const VT802DeviceClass& device, std::string_view scroll)> partNameForScroll;
    // QV702setUserPartNameForButtonIX: renames a button.
    std::function<void(VT802DeviceClass& device, std::string_view name, std::size_t buttonIX)>
        setUserPartNameForButtonIX;
    // Whether QV702deviceOps offers any device operation.
    std::function<bool(const VT802DeviceClass& device)> hasDeviceOps;
    // The device operations of the applied device definition, and their
    // localized titles (what QV702deviceOps and QV702localizedDeviceOps read).
    std::function<QV702DeviceOps(const VT802DeviceClass& device)> deviceOps;
    // A sheet of the platform's alerts (message, informative text).
    std::function<void(QV704Window* window, std::string_view message, std::string_view informative)> sheetAlert;
};
QV704TestSeam& QV704testSeam();

// ---- Operations dispatched by kind (instance methods of the category on
// Action, here as free functions taking the action)

// Display text of the function: inherited kinds wrap each line of their
// actual action's text in " (%@)"; kinds 2, 3 and unknown ones show the
// localized kind name; the others their kind's text.
std::string QV704displayFuncName(const VT804ActionClass& action);
bool QV704isEqualToFuncOfAction(const VT804ActionClass& action, const VT804ActionClass& other);
// The kind keys of a function dictionary (by its "Selector"; none for kinds
// 0 to 3 and unknown kinds), and the function restricted to the common keys
// plus those.
std::vector<std::string> QV704funcKeys(const platform::Dictionary* func);
platform::Dictionary QV704cleanupFunc(const platform::Dictionary* func);
// setSelector, then the function restricted by QV704cleanupFunc.
void QV704changeSelector(VT804ActionClass& action, std::string_view selector);
// The halves of a two-way scroll action (empty when the scroll is not
// two-way, or the kind gives none).
std::vector<platform::Dictionary> QV704actDicsForTwoWayScroll(const VT804ActionClass& action);
// The generic split: the action's button, each half, its modifier keys, no
// name, its function and funcName.
std::vector<platform::Dictionary> VT804actDicsForTwoWayScroll(const VT804ActionClass& action);
std::optional<std::string> QV704validate(const VT804ActionClass& action);
// Shows the validation message in an error alert (table "qv"); answers
// whether there was one.
bool QV704showValidationError(const VT804ActionClass& action);
// "Too much actions (%d)." above 1000, else the first kind message in list
// order, else none.
std::optional<std::string> QV704validateActionList(const std::vector<std::shared_ptr<VT804ActionClass>>& actions);
std::optional<std::string> QV704validateActionList(const std::vector<VT804ActionClass*>& actions);
// Temporary actions made from the dictionaries; "Actions are duplicated."
// when two share an operation; else the list validation.
std::optional<std::string> QV704validateActDicList(const platform::Array& actDics, platform::store::Context* moc);
// Image name of the actual action's kind ("Noaction" for kinds 2 and 3).
std::optional<std::string> QV704icon(const VT804ActionClass& action);
void QV704setButton(VT804ActionClass& action, uint64_t button, std::string_view scroll);
// Key capture (Click and Keyboard Shortcut); the key name to show, or none
// when the kind ignores key events.
std::optional<std::string> QV704changeControlText(VT804ActionClass& action, const QV704KeyEvent& event);

// ---- Help and warnings

void QV704updateHelp(VT804ActionClass& action);
// The kind help text through the registry, for the kinds' menu setters.
std::string QV704kindHelpText(const VT804ActionClass& action);
// The warnings in order (scroll zoom, the actual kind's own, chording);
// shown on the window when one is given. Answers whether any applies.
bool QV704warning(VT804ActionClass& action, QV704Window* window);
void QV704updateWarning(VT804ActionClass& action);
void QV704showWarning(VT804ActionClass& action, QV704Window* window);
// The chord text of the action; with a window and a non-empty text a sheet
// with the message (the common text when none). Answers whether non-empty.
bool QV704repeatWarning(VT804ActionClass& action, const std::optional<std::string>& message, QV704Window* window);
bool QV704chordingWarning(VT804ActionClass& action, QV704Window* window);
bool QV704scrollWarning(VT804ActionClass& action, QV704Window* window);

// ---- Names

// Part names of the buttons, " + ", part name of the scroll; "" without a
// device.
std::string QV704displayName(const VT804ActionClass& action);
// Renames the device part of a single operation; nothing for chords.
void QV704setDisplayName(VT804ActionClass& action, std::string_view name);
// Modifier names, " + " and the display name (no " + " without modifiers).
std::string QV704displayFullName(const VT804ActionClass& action);

// The display name laid out for the editor's tables: lines of a 29-point
// row, right-aligned for buttons, natural alignment for chords.
struct QV704AlignedText {
    std::string text;
    int minLineHeight = 0;
    int maxLineHeight = 0;
    bool alignRight = false;
    friend bool operator==(const QV704AlignedText&, const QV704AlignedText&) = default;
};
inline constexpr int kQV704rowHeight = 29;
inline constexpr double kQV704systemFontSize = 13.0;
QV704AlignedText QV704alignedDisplayNameForButton(const VT804ActionClass& action);
QV704AlignedText QV704alignedDisplayNameForChording(const VT804ActionClass& action);
// Renames like QV704setDisplayName.
void setQV704alignedDisplayNameForButton(VT804ActionClass& action, std::string_view name);

// ---- Kind menu

std::vector<std::string> QV704selectorItems(const VT804ActionClass& action);
std::vector<std::string> QV704selectorMenu(const VT804ActionClass& action);
// Position of the action's kind, else of "No Action"; kVT804notFound when
// neither is offered.
std::size_t QV704selectorMenuIX(const VT804ActionClass& action);
void QV704setSelectorMenuIX(VT804ActionClass& action, std::size_t index);
// Refreshes help and warning, then answers the editor tab of the kind.
std::string QV704selectorTabLabel(VT804ActionClass& action);

// ---- Shared helpers of the kinds

// A sheet alert on the window; nothing without a window.
void QV704sheetAlert(QV704Window* window, std::string_view message, std::string_view informative);

// The text of a key localized in a table of the action bundle (the key
// itself when there is no bundle or no translation).
std::string QV704localized(std::string_view key, std::string_view table);
// The localized kind name (table "qvdr").
std::string QV704kindName(const VT804ActionClass& action);
// The running AppKit version number.
double QV704appKitVersion();
// The names of the set event flags for the editor's boxes: "cmd", "shift",
// "option", "control" (that order), and back.
std::vector<std::string> QV704selectedModkeys(uint64_t flags);
uint64_t QV704modkeysFromSelected(const std::vector<std::string>& names);

// Typed readings of a function key; a value of the wrong type, or a number
// outside the key's range, reads as the default.
std::string QV704funcString(const VT804ActionClass& action, std::string_view key);
uint64_t QV704funcUnsigned(const VT804ActionClass& action, std::string_view key, uint64_t maximum, uint64_t fallback);
bool QV704funcBool(const VT804ActionClass& action, std::string_view key);
// A number, or a numeric text read leniently in the C locale; none otherwise.
std::optional<double> QV704numberValue(const platform::Value* value);
std::string QV704dictString(const platform::Dictionary& dict, std::string_view key);
uint64_t QV704dictUnsigned(const platform::Dictionary& dict, std::string_view key, uint64_t maximum, uint64_t fallback);
