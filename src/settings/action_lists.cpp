/*
 * Builds the effective action lists by layering: act dictionaries become temporary actions, an
 * entry of a later layer replaces or hides entries of the layer below that have the same buttons,
 * scroll and modifier bits, and filters then drop what does not apply to the device. The layering
 * functions return a new list that shares the action pointers of its inputs, while the add and
 * remove functions edit a list in place. Resolving splits a two-way scroll into one-way halves
 * that point back to it through twoWayScrollAction, and lookups follow that link to find the
 * two-way operation again. The functions at the end compare one action with the base list of its
 * device to tell whether it is still initial, purgeable or removable.
 */
#include "settings/action_lists.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <memory_resource>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/foundation/text.h"
#include "services/registry_speed.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/device.h"
#include "settings/device_settings.h"
#include "settings/kinds/click.h"
#include "settings/kinds/dispatch.h"
#include "settings/modifier_keys.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

using Op = std::string;

Op opOf(uint64_t button, std::string_view scroll, uint64_t modkeys) {
    return VT804ActionClass::operationWithButton(button, scroll, modkeys);
}

// An operation by its parts. The lists are searched and indexed often
// enough while they are built that making the operation's text for every
// element was the larger part of that work; the parts are equal exactly
// when the texts are, as the text names each part once. The scroll name is
// viewed, not copied: a key lasts no longer than the action or the name
// table it was made from.
struct OpKey {
    uint64_t button = 0;
    std::string_view scroll;
    uint64_t modkeys = 0;
    friend bool operator==(const OpKey&, const OpKey&) = default;
};

// Equal keys must hash equal, so the hash covers exactly the three parts that operator== compares.
struct OpKeyHash {
    std::size_t operator()(const OpKey& k) const {
        std::size_t h = std::hash<std::string_view>{}(k.scroll);
        // The running hash is mixed into the next step, so the order of the parts counts and
        // swapping the button and modifier values normally gives another hash.
        for (uint64_t part : {k.button, k.modkeys})
            h ^= std::hash<uint64_t>{}(part) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

// The indexes of operations live for one call and hold a few dozen
// entries each, so their nodes come from a buffer on the stack instead of
// an allocation apiece (a larger index goes on to the heap).
class Arena {
public:
    std::pmr::memory_resource* get() { return &resource_; }

private:
    // The resource keeps a pointer into this buffer, so an Arena has to stay where it was made. It
    // is also monotonic: erasing a node gives no memory back until the Arena is destroyed.
    // Containers that use it must be declared after it, so that they are destroyed first.
    std::array<std::byte, 16384> buffer_;
    std::pmr::monotonic_buffer_resource resource_{buffer_.data(), buffer_.size()};
};

using OpSet = std::pmr::unordered_set<OpKey, OpKeyHash>;
template <class T>
using OpMap = std::pmr::unordered_map<OpKey, T, OpKeyHash>;

OpKey keyOf(const VT804ActionClass& a) { return {a.buttonVal(), a.scrollName(), a.modkeysVal()}; }
// The key of the same buttons and scroll with no modifiers held; the application layer uses it to
// hide modified variants together with the plain operation.
OpKey keyWithoutModkeys(const VT804ActionClass& a) { return {a.buttonVal(), a.scrollName(), 0}; }

// A scroll name derived from another (a half, the opposite, the two-way
// name) as a view into the table of names, so that a key made from it
// outlives the copy it was handed in.
std::string_view tableScroll(std::string_view name) {
    // The returned view points into the table's own string and not at the argument, which may be a
    // local about to be destroyed.
    for (const std::string& s : VT804ActionClass::VT804actScrollList())
        if (s == name) return s;
    return {};
}

bool hasOperation(const VT804ActionClass& a, uint64_t button, std::string_view scroll, uint64_t modkeys) {
    return a.buttonVal() == button && a.modkeysVal() == modkeys && a.scrollName() == scroll;
}

// Index of the element the lookup of an operation finds, or npos.
std::size_t findIndex(uint64_t button, std::string_view scroll, uint64_t modkeys, bool twoWay,
                      const VT804ActionList& list) {
    // The first match in list order wins, and null elements are skipped.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& a = list[i];
        if (!a) continue;
        if (hasOperation(*a, button, scroll, modkeys)) return i;
        // A half made from a two-way scroll also answers for its source, so asking for the two-way
        // operation still finds an entry after the list was resolved. The caller must then check
        // whether the element itself or its source matched.
        if (twoWay && a->twoWayScrollAction && hasOperation(*a->twoWayScrollAction, button, scroll, modkeys)) return i;
    }
    return std::string::npos;
}

Dictionary withSelector(std::string_view selector) { return Dictionary{{"Selector", Value(std::string(selector))}}; }

Dictionary actDic(uint64_t button, std::string_view scroll, uint64_t modkeys, const Dictionary& func) {
    return VT804ActionClass::actDicWithButton(button, scroll, modkeys, "", &func, "");
}

// Builds the function of a shortcut with the Command key held: 33 and "[" give Command-[. The
// character serves as the key name too.
Dictionary factoryShortcut(int64_t keycode, const char* character) {
    Dictionary entry{{"Keycode", Value(keycode)},
                     {"Character", Value(std::string(character))},
                     {"Keyname", Value(std::string(character))},
                     {"Keyboard Layout", Value(std::string("com.apple.keylayout.US"))},
                     {"Keyboard Type", Value(int64_t{2})},
                     {"Modkeys", Value(static_cast<int64_t>(kQV704flagCommand))}};
    Dictionary func = withSelector("Keyboard Shortcut");
    func["Shortcut List"] = Value(Array{Value(std::move(entry))});
    return func;
}

// A given context wins; otherwise the first action that has one supplies it. The result is null
// when neither does, for instance for an empty list.
platform::store::Context* contextOf(const VT804ActionList& list, platform::store::Context* given) {
    if (given) return given;
    for (const auto& a : list)
        if (a && a->moc()) return a->moc();
    return nullptr;
}

// Only temporary actions are duplicated. A stored action, or one whose copy could not be made,
// comes back as the same pointer and keeps its parent, so callers compare the pointers to learn
// whether they hold a copy.
VT804ActionPtr copyOf(const VT804ActionPtr& a, VT803AppClass* parent) {
    if (!a || !a->isTemporaryObject()) return a;
    auto made = VT804ActionClass::tmpActionWithObject(*a, a->moc());
    if (!made) return a;
    made->setParentApplication(parent);
    return made;
}

// A list being layered: replacing the entry of an operation is a lookup by
// its string instead of a pass over the list. Removed entries leave a hole
// until the list is handed out, so the order is that of erase-and-append.
class Layering {
public:
    // The extra half leaves room for the entries of the next layer before the vector or the index
    // has to grow.
    explicit Layering(const VT804ActionList& start) {
        list_.reserve(start.size() + start.size() / 2);
        index_.reserve(start.size() + start.size() / 2);
        for (const auto& a : start) append(a);
    }
    // Removes the entry that the lookup of the action's operation finds
    // (exact operations only: the operations layered here are one-way).
    void remove(const VT804ActionClass& a) {
        auto it = index_.find(keyOf(a));
        if (it == index_.end()) return;
        // Clearing the slot instead of erasing it keeps the positions stored in the index valid
        // for the entries behind it.
        list_[it->second] = nullptr;
        index_.erase(it);
    }
    void append(const VT804ActionPtr& a) {
        if (!a) return;
        // The position is taken before the push, so it is that of the new element. An older entry
        // with the same key would stay in the list without an index, which is why the layers call
        // remove first.
        index_[keyOf(*a)] = list_.size();
        list_.push_back(a);
    }
    // Moves the entries out and closes the holes, so it is the last call on a Layering. From A, B,
    // C, removing B and appending B2 leaves A, hole, C, B2 and hands out A, C, B2.
    VT804ActionList take() {
        VT804ActionList out;
        out.reserve(index_.size());
        for (auto& a : list_)
            if (a) out.push_back(std::move(a));
        return out;
    }

private:
    VT804ActionList list_;
    // Declared before the index, whose nodes lie in it, so that the index is destroyed first. The
    // keys view scroll names inside the actions, which the caller's lists keep in place meanwhile.
    Arena arena_;
    OpMap<std::size_t> index_{arena_.get()};
};

// Tells the layers whether the exact index of Layering is enough or the slower search that follows
// twoWayScrollAction is needed.
bool hasTwoWay(const VT804ActionList& list) {
    return std::any_of(list.begin(), list.end(), [](const VT804ActionPtr& a) { return a && a->isTwoWayScroll(); });
}

}  // namespace

// Aliasing an empty pointer gives a shared_ptr that owns nothing: it has no use count and never
// deletes the action. The stored object stays the property of its context, so a list of such
// pointers must not be used after the object is gone.
VT804ActionPtr VT804storedAction(VT804ActionClass* action) { return VT804ActionPtr(VT804ActionPtr(), action); }

VT804ActionList VT804storedActions(const VT803AppClass* application) {
    VT804ActionList list;
    if (!application) return list;
    const std::vector<VT804ActionClass*> actions = application->actions();
    list.reserve(actions.size());
    for (VT804ActionClass* a : actions)
        if (a) list.push_back(VT804storedAction(a));
    return list;
}

// ---- building and lookup

VT804ActionList VT804actionListWithActDicList(const Array& actDics, platform::store::Context* moc) {
    // Temporary actions cannot be made without a context, so a null one gives an empty list.
    // Values that are not dictionaries are skipped, and when two dictionaries name the same
    // operation the later one replaces the earlier and takes its place at the end.
    VT804ActionList list;
    if (!moc) return list;
    for (const Value& v : actDics) {
        const Dictionary* d = v.dictionary();
        if (!d) continue;
        if (auto a = VT804ActionClass::tmpActionWithObject(*d, moc)) VT804addAction(std::move(a), list);
    }
    return list;
}

VT804ActionPtr VT804actionForButton(uint64_t button, std::string_view scroll, uint64_t modkeys,
                                    const VT804ActionList& list) {
    // The link to a source is followed only when the requested scroll is itself two-way; a one-way
    // request has to match an element directly.
    const bool twoWay = VT804ActionClass::isTwoWayScroll(scroll);
    std::size_t i = findIndex(button, scroll, modkeys, twoWay, list);
    if (i == std::string::npos) return nullptr;
    const auto& a = list[i];
    // The element either matches itself or was found through its source. In the second case the
    // two-way action is returned and not the half that stands in the list.
    if (hasOperation(*a, button, scroll, modkeys)) return a;
    return a->twoWayScrollAction;
}

VT804ActionPtr VT804searchActionForButton(uint64_t button, std::string_view scroll, uint64_t modkeys,
                                          const VT804ActionList& list) {
    // The exact modifiers are tried first, then the same buttons and scroll with none. With
    // modifiers already 0 a second search would repeat the first, so it ends there.
    if (auto a = VT804actionForButton(button, scroll, modkeys, list)) return a;
    if (modkeys == 0) return nullptr;
    return VT804actionForButton(button, scroll, 0, list);
}

void VT804initWithButton(VT804ActionClass& action, uint64_t button, std::string_view scroll, uint64_t modkeys,
                         const VT804ActionList& actionList) {
    // Without a source the action keeps the attributes it has. The operation is set last, so it is
    // the requested one whether or not something was copied.
    if (VT804ActionPtr source = VT804actionForButton(button, scroll, modkeys, actionList))
        action.initWithObject(*source);
    action.setButton(button, scroll, modkeys);
}

VT804ActionClass* VT803insertActionWithButton(VT803AppClass& application, uint64_t button, std::string_view scroll,
                                              uint64_t modkeys, const VT804ActionList& actionList) {
    // The new action starts with the function that is in effect for the operation in the given
    // list. Null is returned when the application inserts nothing.
    VT804ActionClass* action = application.insertActionWithButton(button, scroll, modkeys);
    if (action) VT804initWithButton(*action, button, scroll, modkeys, actionList);
    return action;
}

void VT804addAction(VT804ActionPtr action, VT804ActionList& list) {
    if (!action) return;
    const std::string scroll = action->scroll();
    std::size_t i = findIndex(action->buttonVal(), scroll, action->modkeysVal(),
                              VT804ActionClass::isTwoWayScroll(scroll), list);
    // The replaced entry's position is not reused: the new action goes to the end. At most one
    // entry is erased, the first that matches.
    if (i != std::string::npos) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    list.push_back(std::move(action));
}

void VT804removeActionForButton(uint64_t button, std::string_view scroll, uint64_t modkeys, VT804ActionList& list) {
    std::size_t i = findIndex(button, scroll, modkeys, VT804ActionClass::isTwoWayScroll(scroll), list);
    if (i != std::string::npos) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
}

// ---- the layers

const Array& QV704originalActDicList() {
    // Built on the first call and shared from then on. It holds 36 entries: 32 single buttons
    // (bits 0 to 31), three plain scrolls and one scroll with a modifier.
    static const Array list = [] {
        Array l;
        const Dictionary click = withSelector("Click");
        for (uint64_t b : {1u, 2u, 4u}) l.emplace_back(actDic(b, "", 0, click));
        l.emplace_back(actDic(1u << 3, "", 0, factoryShortcut(33, "[")));
        l.emplace_back(actDic(1u << 4, "", 0, factoryShortcut(30, "]")));
        const Dictionary noAction = withSelector("No Action");
        for (unsigned i = 5; i < 32; ++i) l.emplace_back(actDic(uint64_t{1} << i, "", 0, noAction));
        const Dictionary scroll = withSelector("Scroll");
        for (const char* s : {"Roll Vertically", "Roll Horizontally", "Tilt Horizontally"})
            l.emplace_back(actDic(0, s, 0, scroll));
        Dictionary zoom = withSelector("System Control");
        zoom["System Op"] = Value(std::string("Zoom"));
        // This has the same scroll as an entry above but other modifier bits, so it is a separate
        // operation and both stay in the list.
        l.emplace_back(actDic(0, "Roll Vertically", kVT804leftControl, zoom));
        return l;
    }();
    return list;
}

VT804ActionList QV704originalActionList(platform::store::Context* moc) {
    return VT804actionListWithActDicList(QV704originalActDicList(), moc);
}

VT804ActionList VT804collectDdefActionList(const VT804ActionList& ddefActions) {
    VT804ActionList out;
    // The plain primary button is left out, so its entry from the original list stands when this
    // result is layered over the originals. The same button with modifiers or in a chord is
    // another operation and passes.
    const Op leftAlone = opOf(1, "", 0);
    for (const auto& a : ddefActions)
        if (a && a->operation() != leftAlone) out.push_back(a);
    return out;
}

VT804ActionList VT804baseActionListWithOriginalActionList(const VT804ActionList& original,
                                                          const VT804ActionList& ddefActions) {
    // The upper layer comes first here and the originals fill the gaps behind it. With X for
    // button 4 over originals for 1, 2 and 4, the result is X, 1, 2. Operations are compared by
    // their exact text, without following two-way links.
    VT804ActionList out = ddefActions;
    std::unordered_set<Op> taken;
    for (const auto& a : ddefActions)
        if (a) taken.insert(a->operation());
    for (const auto& o : original)
        if (o && !taken.count(o->operation())) out.push_back(o);
    return out;
}

VT804ActionList VT804defActionListWithBaseActionList(const VT804ActionList& base, const VT804ActionList& defActions) {
    // With one-way operations alone an exact match is enough, so the indexed form can be used.
    if (!hasTwoWay(defActions)) {
        Layering out(base);
        for (const auto& a : defActions) {
            // "Same as Default" changes nothing, so the entry from the base list stays in effect.
            if (!a || a->isDefault()) continue;
            out.remove(*a);
            // "Same as No Modifier Keys" takes the base entry away and puts nothing in its place.
            // A search for the operation then misses and falls back to the one without modifiers.
            if (!a->isNoModkeys()) out.append(a);
        }
        return out.take();
    }
    // A two-way action must also find entries linked to it as their source, which the index does
    // not know, so the list is searched for each action here. The rules are those of the branch
    // above.
    VT804ActionList out = base;
    for (const auto& a : defActions) {
        if (!a || a->isDefault()) continue;
        VT804removeActionForButton(a->buttonVal(), a->scroll(), a->modkeysVal(), out);
        if (!a->isNoModkeys()) out.push_back(a);
    }
    return out;
}

VT804ActionList VT804appActionListWithDefActionList(const VT804ActionList& defList, const VT804ActionList& appActions) {
    if (appActions.empty()) return defList;
    Arena arena;
    OpSet hidden(arena.get());
    // An application's action without modifiers hides the lower entries of its buttons and scroll
    // under any modifiers. For example, one for button 4 with modifiers 0 removes button 4 with
    // and without Control from the default list. Actions set to "Same as Default" hide nothing.
    for (const auto& a : appActions)
        if (a && !a->hasModkeys() && !a->isDefault()) hidden.insert(keyOf(*a));
    VT804ActionList kept;
    kept.reserve(defList.size());
    for (const auto& r : defList)
        if (r && !hidden.count(keyWithoutModkeys(*r))) kept.push_back(r);
    // As in the default layer, a two-way action needs the search that follows links;
    // VT804addAction replaces and appends in one call.
    if (hasTwoWay(appActions)) {
        for (const auto& a : appActions)
            if (a && !a->isDefault() && !a->isNoModkeys()) VT804addAction(a, kept);
        return kept;
    }
    Layering out(kept);
    for (const auto& a : appActions)
        if (a && !a->isDefault() && !a->isNoModkeys()) {
            // Removing before appending also covers two application actions with the same
            // operation: the later one wins.
            out.remove(*a);
            out.append(a);
        }
    return out.take();
}

// ---- filters and the two-way choice

VT804ActionList QV704removeButtonOutOfCount(const VT804ActionList& list) {
    VT804ActionList out;
    out.reserve(list.size());
    for (const auto& a : list)
        if (a && a->withinButtonCount()) out.push_back(a);
    return out;
}

VT804ActionList QV704removeUnknownScroll(const VT804ActionList& list) {
    VT804ActionList out;
    out.reserve(list.size());
    // Button operations have no scroll and pass; a scroll name has to be in the table of names.
    for (const auto& a : list)
        if (a && (!a->hasScroll() || a->scrollIX() != kVT804notFound)) out.push_back(a);
    return out;
}

bool QV704isUnusedHorizontalScroll(const VT804ActionClass& action, std::size_t hScrollOpIX) {
    // Vertical scrolls and plain buttons are never unused here, whatever the setting.
    if (!action.isHorizontalScroll()) return false;
    switch (hScrollOpIX) {
        // Setting 0 drops the horizontal roll scrolls, 1 drops the other horizontal ones, 2 drops
        // both groups, and any other value keeps them all.
        case 0: return action.isRollScroll();
        case 1: return !action.isRollScroll();
        case 2: return true;
        default: return false;
    }
}

bool QV704isUnusedHorizontalScroll(const VT804ActionClass& action) {
    const VT802DeviceClass* d = action.device();
    // Without a device the setting counts as 0, so horizontal roll scrolls are reported as unused.
    return QV704isUnusedHorizontalScroll(action, d ? QV702hScrollOpIX(*d) : 0);
}

// Applies one given setting to the whole list, whereas the form without an index asks the device
// of each action.
VT804ActionList QV704removeUnusedHorizontalScroll(const VT804ActionList& list, std::size_t hScrollOpIX) {
    VT804ActionList out;
    out.reserve(list.size());
    for (const auto& a : list)
        if (a && !QV704isUnusedHorizontalScroll(*a, hScrollOpIX)) out.push_back(a);
    return out;
}

VT804ActionList QV704removeUnusedHorizontalScroll(const VT804ActionList& list) {
    VT804ActionList out;
    for (const auto& a : list)
        if (a && !QV704isUnusedHorizontalScroll(*a)) out.push_back(a);
    return out;
}

VT804ActionList VT804selectScrollOperationActionList(const VT804ActionList& list, bool* hasTwoWayScroll) {
    // The flag of a one-way pair is taken from its half of the lower scroll
    // index when both halves are present, so the choice never depends on the
    // order in which the list is visited.
    Arena arena;
    OpMap<const VT804ActionClass*> byOp(arena.get());
    byOp.reserve(list.size());
    // When an operation occurs twice, emplace keeps the first action.
    for (const auto& a : list)
        if (a) byOp.emplace(keyOf(*a), a.get());
    // Gives both halves of a pair the same answer, so visiting either one leads to the same marks.
    // If their indexes are 2 and 3, the flag of 2 decides for both; a half whose opposite is
    // absent uses its own flag.
    auto pairFlag = [&](const VT804ActionClass& a) {
        auto opposite = a.oppositeScroll();
        if (!opposite) return a.prefersToTwoWayScroll();
        auto it = byOp.find(OpKey{a.buttonVal(), *opposite, a.modkeysVal()});
        if (it == byOp.end()) return a.prefersToTwoWayScroll();
        const VT804ActionClass& lower = a.scrollIX() < it->second->scrollIX() ? a : *it->second;
        return lower.prefersToTwoWayScroll();
    };

    // Operations marked for removal. Marks may be set and taken back during the pass, so nothing
    // is removed from the list until it has ended.
    OpSet drop(arena.get());
    long twoWayCount = 0;
    for (const auto& a : list) {
        if (!a || !a->hasScroll()) continue;
        const uint64_t b = a->buttonVal(), m = a->modkeysVal();
        if (a->isTwoWayScroll()) {
            ++twoWayCount;
            // If a half visited earlier has already marked this two-way operation, its halves have
            // been decided and must not be marked again.
            if (!drop.count(keyOf(*a)))
                if (auto halves = a->oneWayScrolls()) {
                    // The names in halves end with this block while the keys stay in the set, so
                    // the keys view the table's strings instead.
                    drop.insert(OpKey{b, tableScroll(halves->first), m});
                    drop.insert(OpKey{b, tableScroll(halves->second), m});
                }
            continue;
        }
        auto opposite = a->oppositeScroll();
        if (pairFlag(*a)) {
            if (auto twoWay = a->twoWayScroll()) drop.insert(OpKey{b, tableScroll(*twoWay), m});
            // Takes back the marks that a two-way entry may have put on these halves if it stood
            // earlier in the list. The temporary name in the second key is only read for the
            // lookup, so it needs no table view.
            drop.erase(keyOf(*a));
            if (opposite) drop.erase(OpKey{b, *opposite, m});
        } else {
            drop.insert(keyOf(*a));
            if (opposite) drop.insert(OpKey{b, tableScroll(*opposite), m});
        }
    }
    VT804ActionList out;
    if (drop.empty()) {
        out = list;
    } else {
        out.reserve(list.size());
        for (const auto& a : list) {
            // Null entries are not filtered here and pass through to the result.
            if (a && drop.count(keyOf(*a))) {
                // The count ends up covering just the two-way entries that remain, which is what
                // the flag reports to the caller.
                if (a->isTwoWayScroll()) --twoWayCount;
                continue;
            }
            out.push_back(a);
        }
    }
    if (hasTwoWayScroll) *hasTwoWayScroll = twoWayCount > 0;
    return out;
}

VT804ActionList QV704resolveTwoWayScrollActionList(const VT804ActionList& list, platform::store::Context* moc) {
    if (list.empty()) return list;
    bool hasTwoWay = false;
    VT804ActionList chosen = VT804selectScrollOperationActionList(list, &hasTwoWay);
    // With no two-way scroll left there is nothing to split, so no context is needed.
    if (!hasTwoWay) return chosen;
    moc = contextOf(list, moc);
    VT804ActionList out;
    for (const auto& a : chosen) {
        if (!a || !a->isTwoWayScroll()) {
            out.push_back(a);
            continue;
        }
        // The halves take the place of their two-way action, so the order of the other entries is
        // kept. A half that cannot be made is left out.
        for (const Dictionary& half : QV704actDicsForTwoWayScroll(*a)) {
            auto h = VT804ActionClass::tmpActionWithObject(half, moc);
            if (!h) continue;
            // A temporary action belongs to no application by itself, so the parent is handed on
            // from the source.
            h->setParentApplication(a->parentApplication());
            // The link holds on to the source and lets VT804actionForButton return it for the
            // two-way operation.
            h->twoWayScrollAction = a;
            out.push_back(std::move(h));
        }
    }
    return out;
}

VT804ActionList VT804copyActionList(const VT804ActionList& list, VT803AppClass* parent) {
    // Maps an original two-way source to its copy. Two halves of one scroll share a source, and
    // through this map their copies share one as well instead of getting one apiece.
    std::map<const VT804ActionClass*, VT804ActionPtr> sources;
    VT804ActionList out;
    out.reserve(list.size());
    for (const auto& a : list) {
        VT804ActionPtr c = copyOf(a, parent);
        if (c && a && a->twoWayScrollAction) {
            const auto& src = a->twoWayScrollAction;
            auto it = sources.find(src.get());
            if (it == sources.end()) it = sources.emplace(src.get(), copyOf(src, parent)).first;
            // When copyOf returned the original itself, its link is left alone, since changing it
            // would alter the input list.
            if (c != a) c->twoWayScrollAction = it->second;
        }
        out.push_back(std::move(c));
    }
    return out;
}

VT804ActionList QV704systemActionList(platform::store::Context* moc, double scrollAcceleration) {
    Array dicts;
    const Dictionary click = withSelector("Click");
    // All 32 button bits get a plain click, unlike the original list, where bits 3 and up have
    // other functions.
    for (unsigned i = 0; i < 32; ++i) dicts.emplace_back(actDic(uint64_t{1} << i, "", 0, click));
    Dictionary scroll = withSelector("Scroll");
    // The acceleration is stored as text. The dictionary is completed before the loop, so the
    // three scrolls carry the same value.
    scroll["Scroll Acceleration"] = Value(platform::formatG(scrollAcceleration));
    for (const char* s : {"Roll Vertically", "Roll Horizontally", "Tilt Horizontally"})
        dicts.emplace_back(actDic(0, s, 0, scroll));
    return QV704resolveTwoWayScrollActionList(VT804actionListWithActDicList(dicts, moc), moc);
}

VT804ActionList QV704systemActionList(platform::store::Context* moc) {
    return QV704systemActionList(moc, VT830systemScrollAcclForMouse());
}

// ---- a stored action and the layer below it

VT804ActionList QV704appActionList(const VT804ActionClass& action) {
    const VT802DeviceClass* d = action.device();
    if (!d) return {};
    return QV702appActionListForApp(*d, action.parentApplication());
}

VT804ActionPtr QV704baseAction(const VT804ActionClass& action) {
    const VT802DeviceClass* d = action.device();
    if (!d) return nullptr;
    // An exact lookup without the fall-back to no modifiers: an operation with modifiers that the
    // base list lacks gives null.
    return VT804actionForButton(action.buttonVal(), action.scroll(), action.modkeysVal(), QV702baseActionList(*d));
}

bool QV704isInitialFunc(const VT804ActionClass& action) {
    // In the default application, being initial means having the function of the base entry.
    // Elsewhere, or when the base has no such entry, the action's own initial kind decides.
    if (action.isParentApplicationDefault())
        if (auto base = QV704baseAction(action)) return QV704isEqualToFuncOfAction(action, *base);
    return action.isInitialFunc();
}

bool QV704isPurgeable(const VT804ActionClass& action) {
    return !action.deleteProtected() && QV704isInitialFunc(action);
}

void QV704applyInitialFunc(VT804ActionClass& action) {
    const Dictionary none;
    Dictionary f = VT804ActionClass::cleanupFunc(action.func() ? *action.func() : none, {});
    // Held in a local because baseFunc points into this action.
    VT804ActionPtr base = action.isParentApplicationDefault() ? QV704baseAction(action) : nullptr;
    const Dictionary* baseFunc = base ? base->func() : nullptr;
    if (baseFunc && platform::stringAt(*baseFunc, "Selector")) {
        // The base values overwrite those with the same key, and keys the base does not have stay
        // as they are. The cleanup below therefore runs on the merged dictionary.
        for (const auto& [k, v] : *baseFunc) f[k] = v;
    } else {
        // Without a base function that names a kind, the current kind is removed rather than kept.
        f.erase("Selector");
    }
    Dictionary cleaned = QV704cleanupFunc(&f);
    action.setFuncWithDictionary(&cleaned);
}

bool QV704canRemove(const VT804ActionClass& action) {
    const VT802DeviceClass* d = action.device();
    if (!d) return true;
    // The search falls back to the operation without modifiers, so an action for button 8 with
    // Control cannot be removed while the base has plain button 8. Without a device there is no
    // base list to consult and removal is allowed.
    return !VT804searchActionForButton(action.buttonVal(), action.scroll(), action.modkeysVal(),
                                       QV702baseActionList(*d));
}

bool QV704isPurePrimaryClick(const VT804ActionClass& action) {
    if (!action.isSingleButtonOperation() || action.hasModkeys()) return false;
    const uint64_t b = action.buttonVal();
    // Only the first three button bits qualify, and chords such as 3 fail. The function itself is
    // examined last, once the operation fits.
    if (b != 1 && b != 2 && b != 4) return false;
    return QV750isPurePrimaryClick(action);
}

bool QV704hasPurePrimaryClickInActionList(const VT804ActionList& list) {
    return std::any_of(list.begin(), list.end(),
                       [](const VT804ActionPtr& a) { return a && QV704isPurePrimaryClick(*a); });
}
