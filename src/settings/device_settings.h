#pragma once
// The product's view of a Device record (vantorelQV702): its driver status,
// the names of its parts, its horizontal-scroll option, its DPI levels, the
// effective action lists of its applications and the check that every
// application keeps a plain Primary Click. The functions take the device
// record as their first argument. Main thread only.
//
// What the applied device definition says is read from the definition's
// content; a value of the wrong type counts as absent.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"
#include "settings/action_lists.h"

class VT802DeviceClass;
class VT803AppClass;

// The applied definition's content (the dictionary read from its file; none
// without a definition). The options themselves use the definition's checked
// accessors.
const platform::Dictionary* QV702ddefContent(const VT802DeviceClass& device);

// ---- status
// 1 Apple gesture device, 2 no driver identified, 3 actions switched off,
// 5 Apple's or the product's own driver, 4 another maker's driver (tested in
// that order).
int QV702status(const VT802DeviceClass& device);
std::string QV702statusIcon(const VT802DeviceClass& device);
bool QV702hasError(const VT802DeviceClass& device);

// ---- part names ("1" to "32" for button index + 1, and the scroll names)
// The user's name, else the definition's, else the built-in one.
std::string QV702partNameForButtonIX(const VT802DeviceClass& device, std::size_t buttonIX);
std::string QV702partNameForScroll(const VT802DeviceClass& device, std::string_view scroll);
std::optional<std::string> QV702userPartNameForButtonIX(const VT802DeviceClass& device, std::size_t buttonIX);
std::optional<std::string> QV702userPartNameForScroll(const VT802DeviceClass& device, std::string_view scroll);
// An empty name, or the default one (the definition's, else the built-in
// one), removes the user's entry; an emptied dictionary is stored as none.
void QV702setUserPartNameForButtonIX(VT802DeviceClass& device, std::string_view name, std::size_t buttonIX);
void QV702setUserPartNameForScroll(VT802DeviceClass& device, std::string_view name, std::string_view scroll);
// The definition's names (localised key first; a name of 100 UTF-16 units
// or more is ignored).
const platform::Dictionary* QV702ddefPartName(const VT802DeviceClass& device);
std::optional<std::string> QV702ddefPartNameForButtonIX(const VT802DeviceClass& device, std::size_t buttonIX);
std::optional<std::string> QV702ddefPartNameForScroll(const VT802DeviceClass& device, std::string_view scroll);
// The built-in names, localised in table "qvdr" of the device class's
// bundle; rebuilt when that bundle changes.
const platform::Dictionary& QV702originalPartName();
std::string QV702originalPartNameForButtonIX(std::size_t buttonIX);
std::string QV702originalPartNameForScroll(std::string_view scroll);

// Process-wide flags the pane takes from the system (default NO); they
// change only which built-in names are shown.
bool QV702isNaturalDirection();
void setQV702isNaturalDirection(bool on);
bool QV702isSwapButton();
void setQV702isSwapButton(bool on);

// ---- horizontal-scroll option: 0 "Tilt" (stored as none), 1 "Roll", 2 "None"
const std::vector<std::string>& QV702hScrollOps();
// A stored text that is none of the three reads as "Tilt".
std::string QV702hScrollOp(const VT802DeviceClass& device);
void setQV702hScrollOp(VT802DeviceClass& device, std::string_view op);
std::size_t QV702hScrollOpIX(const VT802DeviceClass& device);
// An index beyond the list sets "Tilt".
void setQV702hScrollOpIX(VT802DeviceClass& device, std::size_t index);
std::vector<std::string> QV702hScrollOpMenu();
bool QV702isHScrollOpNone(const VT802DeviceClass& device);
bool QV702fixedButtonCount(const VT802DeviceClass& device);
bool QV702fixedHScrollOp(const VT802DeviceClass& device);

// ---- action lists
// The definition's act dictionaries; none when the list check answers any
// message (one faulty entry drops the whole list).
std::optional<platform::Array> QV702ddefActDicList(const VT802DeviceClass& device);
VT804ActionList QV702unresolvedBaseActionList(const VT802DeviceClass& device);
// Cached beside the record until a definition is applied (set none), or
// until another definition is linked to the record. Its actions have no
// parent application.
VT804ActionList QV702baseActionList(const VT802DeviceClass& device);
void setQV702baseActionList(const VT802DeviceClass& device, std::optional<VT804ActionList> list);
// The default application's effective list; empty (7020406 pushed) when the
// base list is empty.
VT804ActionList QV702defActionList(const VT802DeviceClass& device);
// One application's effective list on top of a default list; for none or the
// default application the default list itself.
VT804ActionList QV702appActionListForApp(const VT802DeviceClass& device, const VT803AppClass* application,
                                         const VT804ActionList& defActionList);
// The same from scratch; empty (7020456 pushed) when the default list is.
VT804ActionList QV702appActionListForApp(const VT802DeviceClass& device, const VT803AppClass* application);

// ---- DPI levels: dictionaries {"value": dots per inch, "default": boolean}
inline constexpr std::size_t kQV702maxDPICount = 20;
inline constexpr uint64_t kQV702maxDPIValue = 30000;
std::size_t QV702dpiCount(const VT802DeviceClass& device);
bool QV702hasDPILevel(const VT802DeviceClass& device);
std::optional<uint64_t> QV702dpiMinValue(const VT802DeviceClass& device);
std::optional<uint64_t> QV702dpiMaxValue(const VT802DeviceClass& device);
// The definition's levels (entries that are not dictionaries left out).
platform::Array QV702initialDPIValues(const VT802DeviceClass& device);
platform::Array QV702userDPIValues(const VT802DeviceClass& device);
void setQV702userDPIValues(VT802DeviceClass& device, const platform::Array& levels);
// The levels in use: the user's list, seeded from the definition's (and
// stored) when empty, cut to dpiCount levels.
platform::Array QV702dpiValues(VT802DeviceClass& device);
// Stores the levels, marking the first one default when none is.
void setQV702dpiValues(VT802DeviceClass& device, const platform::Array& levels);
// The level's value within the definition's range (at most 30000), else 0.
uint64_t QV702dpiValueAtIndex(VT802DeviceClass& device, std::size_t index);
std::optional<std::size_t> QV702dpiDefLevelFromList(const platform::Array& levels);
std::size_t QV702dpiDefLevel(VT802DeviceClass& device);
bool QV702dpiValuesCanRemove(VT802DeviceClass& device);
bool QV702dpiValuesCanInsert(VT802DeviceClass& device);

// ---- other
double QV702smoothScrollSens(const VT802DeviceClass& device);
bool QV702hasPurePrimaryClickInApp(const VT802DeviceClass& device, const VT803AppClass* application);
// The applications (default first, then by name and matching key) whose
// effective list lacks a pure Primary Click; empty when all have one.
std::vector<VT803AppClass*> QV702primaryClickErrorApps(const VT802DeviceClass& device);
// Resets the product's fields: selected application, actions switched off,
// button count 16, horizontal-scroll option, part names, DPI levels.
void QV702initQuorvelInfo(VT802DeviceClass& device);

// The derived keys of this view that change with a stored (or linked) key,
// for the record's key observation.
std::vector<std::string> QV702keysAffecting(std::string_view derivedKey);
