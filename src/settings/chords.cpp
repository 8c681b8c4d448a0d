/*
 * Works out which action really applies to a button operation, and which buttons take part in
 * chords. For an action that only inherits, QV704actualAction gathers the application's, the
 * default application's and the base list's actions and hands them to one of the two
 * VT804actionForButton searches, once per direction for a two-way scroll. For chords,
 * collectChords reduces a list to its chords, VT804searchChordingActionForButton decides which one
 * wins under given modifier keys, and its answers become either display text or a byte table.
 * VT804chordingButtonForModkeysVal reads that table back, so writer and reader must agree on the
 * layout.
 */
#include "settings/chords.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "settings/action.h"
#include "settings/application.h"
#include "settings/device.h"
#include "settings/device_settings.h"
#include "settings/kinds/click.h"
#include "settings/kinds/dispatch.h"
#include "settings/kinds/snapping_device_compound.h"

using platform::Dictionary;
using platform::Value;

namespace {

std::string opOf(uint64_t button, std::string_view scroll, uint64_t modkeys) {
    return VT804ActionClass::operationWithButton(button, scroll, modkeys);
}

VT804ActionList resolvedStored(const VT803AppClass* app, platform::store::Context* moc) {
    return QV704resolveTwoWayScrollActionList(VT804storedActions(app), moc);
}

// A temporary copy of x under another parent, with only the given function.
VT804ActionPtr copyWithFunc(const VT804ActionClass& x, const Dictionary& func, VT803AppClass* parent) {
    // The copy keeps the operation of x, so a caller that wants only one half of a two-way scroll
    // has to call setButton on it afterwards.
    auto made = VT804ActionClass::tmpActionWithObject(x, x.moc());
    if (!made) return nullptr;
    made->setParentApplication(parent);
    made->setFuncWithDictionary(&func);
    return made;
}

const Dictionary& undefinedFunc() {
    static const Dictionary f{{"Selector", Value("Undefined")}};
    return f;
}

// An answer that must not be changed in place (it may belong to a cached
// list), given the home application as its parent.
VT804ActionPtr withParent(const VT804ActionPtr& a, VT803AppClass* home) {
    // Null, a stored action and an action that already has a parent pass through as they are; only
    // a temporary one without a parent is copied.
    if (!a || a->parentApplication() || !a->isTemporaryObject()) return a;
    auto made = VT804ActionClass::tmpActionWithObject(*a, a->moc());
    if (!made) return a;
    made->setParentApplication(home);
    // Set explicitly, so that the copy still tells which two-way scroll its half came from.
    made->twoWayScrollAction = a->twoWayScrollAction;
    return made;
}

// Undefined under modifier keys is a miss: the agent's lookup goes on
// without them.
bool isMissUnderModkeys(const VT804ActionClass& a, uint64_t modkeys) { return modkeys != 0 && a.isUndefined(); }

struct Chords {
    std::vector<std::pair<uint64_t, std::string>> operations;  // without modifier keys, first seen order
    std::vector<uint64_t> modkeySets;                          // ascending, 0 included when present
    VT804ActionList chords;
};

Chords collectChords(const VT804ActionList& list) {
    Chords c;
    std::set<std::string> seen;
    std::set<uint64_t> mods;
    for (const auto& a : list) {
        if (!a || !a->isChordingOperation()) continue;
        // An operation counts once, however many modifier sets it is stored under. Buttons 0x3
        // stored plain and again under keys M give one operation, two modifier sets and two
        // chords.
        if (seen.insert(a->operationWithoutModkeys()).second) c.operations.emplace_back(a->buttonVal(), a->scroll());
        mods.insert(a->modkeysVal());
        c.chords.push_back(a);
    }
    c.modkeySets.assign(mods.begin(), mods.end());
    return c;
}

// These four helpers use memcpy because an offset into a byte buffer need not be aligned for the
// integer. They check no bounds: the caller makes sure that the 8 or 4 bytes at the offset exist.
void put64(platform::Data& d, std::size_t at, uint64_t v) { std::memcpy(d.data() + at, &v, sizeof v); }
void put32(platform::Data& d, std::size_t at, int32_t v) { std::memcpy(d.data() + at, &v, sizeof v); }
uint64_t get64(const uint8_t* d, std::size_t at) {
    uint64_t v;
    std::memcpy(&v, d + at, sizeof v);
    return v;
}
int32_t get32(const uint8_t* d, std::size_t at) {
    int32_t v;
    std::memcpy(&v, d + at, sizeof v);
    return v;
}

// Clears the bit of each button whose own action under these modifier keys is a primary click. The
// loop ends once no bits are left above: mask 0x6 tests 0x2 and 0x4, then stops at i = 3. Clearing
// a bit while looping does no harm, since later rounds look only at higher bits.
uint64_t withoutPrimaryClicks(uint64_t mask, uint64_t modkeys, const VT804ActionList& list) {
    for (unsigned i = 0; i < 32 && (mask >> i) != 0; ++i) {
        const uint64_t bit = uint64_t{1} << i;
        if (!(mask & bit)) continue;
        auto a = VT804searchActionForButton(bit, "", modkeys, list);
        if (a && QV750isPrimaryClick(*a)) mask &= ~bit;
    }
    return mask;
}

}  // namespace

// ---- inherited actions

VT804ActionPtr VT804actionForButton(uint64_t button, std::string_view scroll, uint64_t modkeys,
                                    const VT804ActionList& defActions, const VT804ActionList& baseActionList) {
    // Without modifier keys there is nothing to drop, and QV704actualAction turns the null into an
    // "Undefined" copy.
    if (modkeys == 0) return nullptr;
    const std::string plain = opOf(button, scroll, 0);
    for (const auto* l : {&defActions, &baseActionList})
        for (const auto& a : *l)
            if (a && a->operation() == plain) return a;
    return nullptr;
}

// Searches from the nearest layer outwards: the application's action without the modifier keys,
// the default application's with them, the base list's with them, the default application's
// without them and last the base list's without them. So a base entry for the exact keys beats a
// plain one of the default application.
VT804ActionPtr VT804actionForButton(uint64_t button, std::string_view scroll, uint64_t modkeys,
                                    const VT804ActionList& appActions, const VT804ActionList& defActions,
                                    const VT804ActionList& baseActionList) {
    const std::string plain = opOf(button, scroll, 0);
    const std::string exact = opOf(button, scroll, modkeys);
    if (modkeys != 0)
        for (const auto& a : appActions) {
            if (!a || a->operation() != plain) continue;
            // The application's plain action is inherited too and settles nothing, so the layers
            // below decide.
            if (a->isDefault()) break;
            return a;
        }
    VT804ActionPtr c;
    bool fallBack = false;
    for (const auto& a : defActions) {
        if (!a) continue;
        const std::string op = a->operation();
        if (op == exact) {
            // Such an exact match does not answer, but it drops the modifier keys for the rest of
            // the search: the default application's plain action then wins at once, and the base
            // list is searched without the keys, even if it has an entry for them.
            if (a->isNoModkeys() || isMissUnderModkeys(*a, modkeys))
                fallBack = true;
            else
                return a;
        }
        if (op == plain && !c) c = a;
    }
    if (fallBack && c) return c;
    const uint64_t m = fallBack ? 0 : modkeys;
    const std::string wanted = opOf(button, scroll, m);
    VT804ActionPtr e;
    for (const auto& a : baseActionList) {
        if (!a) continue;
        const std::string op = a->operation();
        if (op == wanted && !isMissUnderModkeys(*a, m)) return a;
        if (op == plain && !e) e = a;
    }
    return c ? c : e;
}

VT804ActionPtr QV704actualAction(const VT804ActionPtr& action) {
    if (!action) return nullptr;
    const VT804ActionClass& x = *action;
    if (!x.isDefault() && !x.isNoModkeys()) return action;

    std::string h1 = x.scroll();
    std::optional<std::string> h2;
    // A two-way scroll is looked up as two one-way ones, because the layers may treat the
    // directions differently. For other operations h2 stays empty and r1 alone is the answer.
    if (auto halves = x.oneWayScrolls()) {
        h1 = halves->first;
        h2 = halves->second;
    }
    const VT802DeviceClass* device = x.device();
    VT804ActionList base = device ? QV702baseActionList(*device) : VT804ActionList{};
    VT803AppClass* app = x.parentApplication();
    VT803AppClass* home = nullptr;
    VT804ActionPtr r1, r2;
    const uint64_t b = x.buttonVal(), m = x.modkeysVal();
    if (x.isParentApplicationDefault()) {
        home = app;
        VT804ActionList d = resolvedStored(app, x.moc());
        r1 = VT804actionForButton(b, h1, m, d, base);
        if (h2) r2 = VT804actionForButton(b, *h2, m, d, base);
    } else {
        home = device ? device->defApplication() : nullptr;
        VT804ActionList a = resolvedStored(app, x.moc());
        VT804ActionList d = resolvedStored(home, x.moc());
        r1 = VT804actionForButton(b, h1, m, a, d, base);
        if (h2) r2 = VT804actionForButton(b, *h2, m, a, d, base);
    }

    if (!r1) return copyWithFunc(x, undefinedFunc(), home);
    if (h2) {
        // Both directions come from one and the same two-way action, so that action answers whole
        // instead of a compound of its halves. The test compares pointers: two separate actions
        // with equal content still become a compound.
        if (r2 && r1->twoWayScrollAction && r1->twoWayScrollAction == r2->twoWayScrollAction)
            return withParent(r1->twoWayScrollAction, home);
        if (!r2) {
            r2 = copyWithFunc(x, undefinedFunc(), home);
            // The copy still carries the two-way operation of x and is narrowed to the second
            // direction here.
            if (r2) r2->setButton(b, *h2, m);
        }
        auto isHome = [](const VT804ActionPtr& r) {
            return !r || !r->parentApplication() || r->isParentApplicationDefault();
        };
        // The compound belongs to the application only if both halves were found there. One half
        // from the default application, or one without a parent, moves the whole compound to home.
        VT803AppClass* parent = isHome(r1) || isHome(r2) ? home : app;
        r1 = withParent(r1, home);
        r2 = withParent(r2, home);
        return copyWithFunc(x, QV758funcWithCompoundList({r1, r2}), parent);
    }
    return withParent(r1, home);
}

VT804ActionPtr QV704actualAction(const VT804ActionClass& action) {
    // Sharing with an empty owner gives a pointer that keeps nothing alive: the caller must hold
    // the action for as long as it uses an answer that is the action itself.
    return QV704actualAction(VT804ActionPtr(VT804ActionPtr(), const_cast<VT804ActionClass*>(&action)));
}

// ---- chords

VT804ActionPtr VT804searchChordingActionForButton(uint64_t button, std::string_view scroll, uint64_t modkeys,
                                                  const VT804ActionList& list) {
    const std::string exact = opOf(button, scroll, modkeys);
    const std::string plain = opOf(button, scroll, 0);
    VT804ActionPtr remembered;
    for (const auto& a : list) {
        if (!a || !a->isChordingOperation()) continue;
        const std::string op = a->operation();
        // An exact match replaces a plain one seen earlier and ends the search, so the order of
        // the list does not matter between the two.
        if (op == exact && !isMissUnderModkeys(*a, modkeys)) {
            remembered = a;
            break;
        }
        if (op == plain && !remembered) remembered = a;
    }
    // An "Undefined" that gets this far was stored without modifier keys, as the loop passes over
    // the others. This one does switch the chord off.
    if (remembered && remembered->isUndefined()) return nullptr;
    return remembered;
}

std::string QV704chordingOperationsForButton(uint64_t button, uint64_t modkeys, const VT804ActionList& list) {
    VT804ActionList visited;
    std::set<const VT804ActionClass*> seen;
    for (const auto& a : list) {
        if (!a) continue;
        // The halves of a two-way scroll are replaced by the action they came from, and the set of
        // pointers keeps that action from being listed twice.
        const VT804ActionPtr& v = a->twoWayScrollAction ? a->twoWayScrollAction : a;
        if (!seen.insert(v.get()).second) continue;
        if (v->isChordingOperation() && (v->buttonVal() & button)) visited.push_back(v);
    }
    Chords c = collectChords(visited);
    VT804ActionList found;
    for (const auto& [bs, s] : c.operations) {
        auto chord = VT804searchChordingActionForButton(bs, s, modkeys, c.chords);
        if (!chord) continue;
        // The plain chord applies under the held keys, so a temporary copy takes on those keys for
        // its name and sort position. The stored action must not be changed for that.
        if (!chord->hasModkeys() && modkeys != 0) {
            auto copy = VT804ActionClass::tmpActionWithObject(*chord, chord->moc());
            if (copy) {
                copy->setButton(bs, s, modkeys);
                copy->setParentApplication(chord->parentApplication());
                chord = copy;
            }
        }
        found.push_back(chord);
    }
    if (found.empty()) return "";
    std::stable_sort(found.begin(), found.end(), [](const VT804ActionPtr& x, const VT804ActionPtr& y) {
        return std::make_tuple(x->buttonVal(), x->scrollIX(), x->modkeysVal()) <
               std::make_tuple(y->buttonVal(), y->scrollIX(), y->modkeysVal());
    });
    std::string text;
    for (const auto& f : found) {
        if (!text.empty()) text += "\n";
        text += QV704displayFullName(*f);
    }
    return text;
}

std::string QV704chordingOperations(const VT804ActionClass& action) {
    if (!action.isSingleButtonOperation()) return "";
    return QV704chordingOperationsForButton(action.buttonVal(), action.modkeysVal(), QV704appActionList(action));
}

std::optional<platform::Data> VT804chordingButtonListObjForActionList(const VT804ActionList& list) {
    Chords c = collectChords(list);
    if (c.modkeySets.empty()) return std::nullopt;
    std::map<uint64_t, uint64_t> masks;
    for (uint64_t k : c.modkeySets) masks[k] = 0;
    // Each operation is tried under each modifier set, so an entry also holds the plain chords
    // that still apply. With 0x3 stored plain and 0x5 under M, the mask for 0 is 0x3 and the mask
    // for M is 0x3 | 0x5 = 0x7.
    for (const auto& [bs, s] : c.operations)
        for (uint64_t k : c.modkeySets)
            if (VT804searchChordingActionForButton(bs, s, k, c.chords)) masks[k] |= bs;

    // One entry's room is reserved for each modifier set, including 0, which goes into the header
    // instead. Sets {0, M} give 16 + 2 x 16 = 48 bytes with a count of 1, and the last 16 bytes
    // stay zero.
    platform::Data buffer(kVT804chordHeaderBytes + kVT804chordEntryBytes * masks.size(), 0);
    int32_t n = 0;
    for (const auto& [k, mask] : masks) {
        if (k == 0) {
            put64(buffer, 0, mask);
            continue;
        }
        // No entry is written for an empty mask, so n, not the map position, gives the next offset
        // and the entries stay without gaps.
        if (mask == 0) continue;
        const std::size_t at = kVT804chordHeaderBytes + kVT804chordEntryBytes * static_cast<std::size_t>(n);
        put64(buffer, at, k);
        put64(buffer, at + 8, mask);
        ++n;
    }
    put32(buffer, 8, n);
    return buffer;
}

std::optional<platform::Data> QV704chordingButtonListObjForActionList(const VT804ActionList& list) {
    auto buffer = VT804chordingButtonListObjForActionList(list);
    if (!buffer) return buffer;
    // The header mask is tested without modifier keys, and each entry below with its own. An entry
    // whose mask drops to 0 stays in the table, so its keys give 0 rather than the header mask.
    put64(*buffer, 0, withoutPrimaryClicks(get64(buffer->data(), 0), 0, list));
    const int32_t n = get32(buffer->data(), 8);
    for (int32_t i = 0; i < n; ++i) {
        const std::size_t at = kVT804chordHeaderBytes + kVT804chordEntryBytes * static_cast<std::size_t>(i);
        put64(*buffer, at + 8, withoutPrimaryClicks(get64(buffer->data(), at + 8), get64(buffer->data(), at), list));
    }
    return buffer;
}

uint64_t VT804chordingButtonForModkeysVal(uint64_t modkeys, const uint8_t* list, std::size_t length) {
    if (!list || length < kVT804chordHeaderBytes) return 0;
    const uint64_t base = get64(list, 0);
    const uint64_t folded = VT804ActionClass::usedModkeys(modkeys);
    if (folded == 0) return base;
    const int32_t n = get32(list, 8);
    for (int32_t i = 0; i < n; ++i) {
        const std::size_t at = kVT804chordHeaderBytes + kVT804chordEntryBytes * static_cast<std::size_t>(i);
        // The stored count is not relied on alone: reading ends at the last entry that fits
        // completely, and a negative count reads no entries.
        if (at + kVT804chordEntryBytes > length) break;
        if (get64(list, at) == folded) return get64(list, at + 8);
    }
    return base;
}

uint64_t VT804chordingButtonForModkeysVal(uint64_t modkeys, const platform::Data* list) {
    return list ? VT804chordingButtonForModkeysVal(modkeys, list->data(), list->size()) : 0;
}

std::vector<VT804ActionClass*> VT804fetchAllChordingActionsForDevice(const VT802DeviceClass* device) {
    std::vector<VT804ActionClass*> out;
    if (!device) return out;
    for (VT803AppClass* app : device->applications())
        for (VT804ActionClass* a : app->actions())
            if (a && a->isChordingOperation()) out.push_back(a);
    return out;
}
