#pragma once
// Inherited actions and chords. An action of kind "Same as Default" or
// "Same as No Modifier Keys" does nothing itself: its actual action is the
// one that applies in its place. A chord (buttons together, or buttons with
// a scroll) can only be recognised when the agent holds back the press of a
// button that may begin one; the chording-button list tells it, per held
// modifier keys, which buttons those are.
//
// "Undefined" stored under modifier keys does not switch anything off: the
// agent then looks again without the modifier keys, and these answers do
// the same. Main thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"
#include "settings/action_lists.h"

class VT802DeviceClass;

// The actual action: the action itself, an action of a layer, a temporary
// copy of it of kind "Undefined", or a temporary "Compound" of the actual
// actions of a two-way scroll's halves. Answers never belong to a cached
// list: an answer that needed a parent is a copy. The first form answers
// the given pointer itself when the action applies as it is; the second a
// non-owning reference then (for stored actions and callers that hold the
// action).
VT804ActionPtr QV704actualAction(const VT804ActionPtr& action);
VT804ActionPtr QV704actualAction(const VT804ActionClass& action);

// Inherited action in the default application (D its actions, B the base
// list), and in another application (A its actions). Lists two-way resolved.
VT804ActionPtr VT804actionForButton(uint64_t button, std::string_view scroll, uint64_t modkeys,
                                    const VT804ActionList& defActions, const VT804ActionList& baseActionList);
VT804ActionPtr VT804actionForButton(uint64_t button, std::string_view scroll, uint64_t modkeys,
                                    const VT804ActionList& appActions, const VT804ActionList& defActions,
                                    const VT804ActionList& baseActionList);

// The chord of an operation under modifier keys: the chord with those keys,
// else the one without; none when that one is "Undefined" (or there is
// none).
VT804ActionPtr VT804searchChordingActionForButton(uint64_t button, std::string_view scroll, uint64_t modkeys,
                                                  const VT804ActionList& list);
// The chords sharing a button with the button set, under the modifier keys,
// as their full names sorted by button, scroll and modifier keys, one a
// line; "" when none.
std::string QV704chordingOperationsForButton(uint64_t button, uint64_t modkeys, const VT804ActionList& list);
// That text for a single button action in its application list; "" for any
// other action.
std::string QV704chordingOperations(const VT804ActionClass& action);

// The chording-button list: 8 bytes button mask of the chords without
// modifier keys, 4 bytes signed entry count, 4 bytes zero, then per entry 8
// bytes modifier bits and 8 bytes button mask, all in native byte order;
// 16 + 16 x (distinct modifier sets) bytes, zero-filled. None for a list
// without chords.
inline constexpr std::size_t kVT804chordHeaderBytes = 16;
inline constexpr std::size_t kVT804chordEntryBytes = 16;
std::optional<platform::Data> VT804chordingButtonListObjForActionList(const VT804ActionList& list);
// The same without the buttons whose own function (under the entry's
// modifier keys, else none) is a Primary Click; the agent's form.
std::optional<platform::Data> QV704chordingButtonListObjForActionList(const VT804ActionList& list);
// The button mask for held modifier keys (device bits, folded): 0 without a
// list; the entry of the folded bits, else the mask without modifier keys.
uint64_t VT804chordingButtonForModkeysVal(uint64_t modkeys, const platform::Data* list);
uint64_t VT804chordingButtonForModkeysVal(uint64_t modkeys, const uint8_t* list, std::size_t length);

// Every stored chord of the device's applications; empty without a device.
std::vector<VT804ActionClass*> VT804fetchAllChordingActionsForDevice(const VT802DeviceClass* device);
