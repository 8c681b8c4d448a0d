#pragma once
// Effective action lists: what one device does for one application, worked
// out in layers (the factory list, the device definition's actions, the
// default application's actions, one application's actions). Lists are
// plain vectors of actions, stored and temporary ones mixed; an operation
// string occurs at most once in a list built here. Lists are never saved.
//
// Every list handed out is made of its own copies of the base actions, so a
// list taken earlier never changes when another one is built; the halves of
// a split two-way action keep pointing at their source (twoWayScrollAction).
// Actions whose scroll name is not one of the nine names are left out of the
// layers (the store keeps them).
//
// Class methods of the Action class are free functions named VT804...;
// the category's functions keep their QV704 names and take the action first.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/store/context.h"

class VT803AppClass;
class VT804ActionClass;

using VT804ActionPtr = std::shared_ptr<VT804ActionClass>;
using VT804ActionList = std::vector<VT804ActionPtr>;

// A list element for a stored action; it does not own the object (its
// context does, for the context's lifetime).
VT804ActionPtr VT804storedAction(VT804ActionClass* action);
// The stored actions of an application in its order; empty for none.
VT804ActionList VT804storedActions(const VT803AppClass* application);

// ---- building and lookup

// Temporary actions in the context, one per operation: a later dictionary
// replaces an earlier one of the same operation. Entries that are not
// dictionaries are skipped. Empty input or no context: empty.
VT804ActionList VT804actionListWithActDicList(const platform::Array& actDics, platform::store::Context* moc);
// The action of an operation; for a two-way scroll a half split from an
// action of that operation answers its two-way source. None when absent.
VT804ActionPtr VT804actionForButton(uint64_t button, std::string_view scroll, uint64_t modkeys,
                                    const VT804ActionList& list);
// The same, falling back to no modifier keys.
VT804ActionPtr VT804searchActionForButton(uint64_t button, std::string_view scroll, uint64_t modkeys,
                                          const VT804ActionList& list);
// initWithButton from the list's action of that operation (for a two-way
// scroll its two-way source), or from nothing when the list has none.
void VT804initWithButton(VT804ActionClass& action, uint64_t button, std::string_view scroll, uint64_t modkeys,
                         const VT804ActionList& actionList);
// A new stored action of the application, initialised as above; none
// (8030559 pushed) when it cannot be made.
VT804ActionClass* VT803insertActionWithButton(VT803AppClass& application, uint64_t button, std::string_view scroll,
                                              uint64_t modkeys, const VT804ActionList& actionList);
// Replaces the action of the new action's operation (at most one), or adds it.
void VT804addAction(VT804ActionPtr action, VT804ActionList& list);
void VT804removeActionForButton(uint64_t button, std::string_view scroll, uint64_t modkeys, VT804ActionList& list);

// ---- the layers

// The 36 factory act dictionaries, and their temporary actions in a context.
const platform::Array& QV704originalActDicList();
VT804ActionList QV704originalActionList(platform::store::Context* moc);
// A definition's list without the plain left button.
VT804ActionList VT804collectDdefActionList(const VT804ActionList& ddefActions);
// The definition's actions plus the factory actions of other operations
// (not yet two-way resolved).
VT804ActionList VT804baseActionListWithOriginalActionList(const VT804ActionList& original,
                                                          const VT804ActionList& ddefActions);
// The base list under the default application's actions (filtered and
// resolved): "Same as Default" changes nothing, "Same as No Modifier Keys"
// removes the entry, anything else replaces it.
VT804ActionList VT804defActionListWithBaseActionList(const VT804ActionList& base, const VT804ActionList& defActions);
// The default list under one application's actions (filtered and resolved).
// No actions: the default list itself.
VT804ActionList VT804appActionListWithDefActionList(const VT804ActionList& defList, const VT804ActionList& appActions);

// ---- filters and the two-way choice

// Keeps the actions whose buttons lie within their device's button count.
VT804ActionList QV704removeButtonOutOfCount(const VT804ActionList& list);
// Leaves out actions with a scroll name that is not one of the nine.
VT804ActionList QV704removeUnknownScroll(const VT804ActionList& list);
// A horizontal scroll that the device's horizontal-scroll option does not
// use: a roll under "Tilt" (index 0), a tilt under "Roll" (1), any under
// "None" (2).
bool QV704isUnusedHorizontalScroll(const VT804ActionClass& action);
bool QV704isUnusedHorizontalScroll(const VT804ActionClass& action, std::size_t hScrollOpIX);
VT804ActionList QV704removeUnusedHorizontalScroll(const VT804ActionList& list);
VT804ActionList QV704removeUnusedHorizontalScroll(const VT804ActionList& list, std::size_t hScrollOpIX);
// Per button set, modifier set and axis: one two-way action or a pair of
// one-way actions ("Prefers to 2way scroll" on the one-way actions picks
// the pair). Answers the kept actions; hasTwoWayScroll (optional) whether a
// two-way action survived. Where the two halves of a pair disagree about
// the flag, the half of the lower scroll index decides.
VT804ActionList VT804selectScrollOperationActionList(const VT804ActionList& list, bool* hasTwoWayScroll);
// The choice, then every surviving two-way action replaced by its kind's
// halves (temporary, with the source's parent and the source as
// twoWayScrollAction). The result holds no two-way scroll action.
VT804ActionList QV704resolveTwoWayScrollActionList(const VT804ActionList& list, platform::store::Context* moc);
// Copies of the actions (temporary ones copied, stored ones kept), each
// copy with the given parent; halves keep one copied source per source, so
// halves of one two-way action still share it.
VT804ActionList VT804copyActionList(const VT804ActionList& list, VT803AppClass* parent);

// The pass-through list: 32 buttons clicking themselves and the three
// two-way scrolls at the system's scroll acceleration for mice, resolved.
VT804ActionList QV704systemActionList(platform::store::Context* moc);
VT804ActionList QV704systemActionList(platform::store::Context* moc, double scrollAcceleration);

// ---- a stored action and the layer below it

// The application list of the action's device for its parent application.
VT804ActionList QV704appActionList(const VT804ActionClass& action);
VT804ActionPtr QV704baseAction(const VT804ActionClass& action);
bool QV704isInitialFunc(const VT804ActionClass& action);
bool QV704isPurgeable(const VT804ActionClass& action);
void QV704applyInitialFunc(VT804ActionClass& action);
bool QV704canRemove(const VT804ActionClass& action);
// A plain button 1, 2 or 3 without modifier keys that is a pure Primary Click.
bool QV704isPurePrimaryClick(const VT804ActionClass& action);
bool QV704hasPurePrimaryClickInActionList(const VT804ActionList& list);
