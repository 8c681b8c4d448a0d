/*
 * Implements three kinds of action function: snapping the cursor to a target, sending a device
 * operation, and the compound that stands for several actions. The first two store an operation
 * name and fall back to a default when none is stored. A compound stores tokens instead of
 * actions, and a table in memory shared by all compounds turns them back into actions. Menus work
 * by index but storage works by name, so the index functions translate between the two.
 */
#include "settings/kinds/snapping_device_compound.h"

#include <algorithm>
#include <deque>
#include <map>

#include "services/format.h"
#include "services/key_names.h"
#include "settings/action.h"
#include "settings/definitions.h"
#include "settings/device.h"
#include "settings/kinds/system_music_mission.h"
#include "settings/snapping.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

const std::string kSnappingOp = "Snapping Op";
const std::string kSnappingClick = "Snapping Click";
const std::string kSnappingBounce = "Snapping Bounce";
const std::string kSnappingJump = "Snapping Jump";
const std::string kDeviceOp = "Device Op";
const std::string kCompoundList = "Compound List";
// Passed as the default by both the reader and the setter of the snapping target; the two have to
// agree.
const std::string kDefaultTarget = "Default Button";

}  // namespace

// ---- snapping targets

// The action's targets are the applications' cursor-snapping targets.
const std::vector<std::string>& QV768snappingTargets() { return VT803snapping::snappingList(); }

std::size_t QV768snappingTargetIX(std::string_view target) { return QV756indexIn(QV768snappingTargets(), target); }

std::string QV768localizedSnapping(std::string_view target) { return QV704localized(target, "qvdr"); }

// ---- Cursor Snapping

std::string QV768snappingOp(const VT804ActionClass& action) {
    return QV756opValue(action, kSnappingOp, kDefaultTarget);
}
void QV768setSnappingOp(VT804ActionClass& action, std::string_view target) {
    QV756setOpValue(action, kSnappingOp, target, kDefaultTarget);
}
std::size_t QV768snappingOpIX(const VT804ActionClass& action) { return QV768snappingTargetIX(QV768snappingOp(action)); }

// The dashes are separators and take up indexes. Index 5 is the Fullscreen or the Zoom button
// depending on the version, and "Dock" is at 7 or 8, so an index must not be stored in place of
// the name.
std::vector<std::string> QV768snappingOpItems() {
    double v = QV704appKitVersion();
    if (v >= 1343)
        return {"Default Button",  "Cancel Button",     "-", "Close Button",
                "Minimize Button", "Fullscreen Button", "-", "Dock"};
    if (v >= 1138)
        return {"Default Button", "Cancel Button", "-", "Close Button", "Minimize Button", "Zoom Button", "-", "Dock"};
    // "Grow Contorl" is the stored spelling (kGrowControl): it stays byte for byte.
    return {"Default Button", "Cancel Button", "-", "Close Button", "Minimize Button",
            "Zoom Button",    "Grow Contorl",  "-", "Dock"};
}

// Keeps one title for each item, separators included, so a menu index is valid in both lists.
std::vector<std::string> QV768snappingOpMenu() {
    std::vector<std::string> out;
    for (const auto& item : QV768snappingOpItems()) out.push_back(QV768localizedSnapping(item));
    return out;
}

// This index counts within the menu, while QV768snappingOpIX counts within the full target list;
// the two are not interchangeable. A stored "Zoom Button" has no match in the menu of version 1343
// and later.
std::size_t QV768snappingOpMenuIX(const VT804ActionClass& action) {
    return QV756indexIn(QV768snappingOpItems(), QV768snappingOp(action));
}

void QV768setSnappingOpMenuIX(VT804ActionClass& action, std::size_t index) {
    auto items = QV768snappingOpItems();
    // A separator or an index past the end leaves the stored target unchanged.
    if (index < items.size() && items[index] != "-") QV768setSnappingOp(action, items[index]);
}

bool QV768snappingClick(const VT804ActionClass& action) { return QV756flag(action, kSnappingClick); }
void QV768setSnappingClick(VT804ActionClass& action, bool on) { QV756setFlag(action, kSnappingClick, on); }
bool QV768snappingBounce(const VT804ActionClass& action) { return QV756flag(action, kSnappingBounce); }
void QV768setSnappingBounce(VT804ActionClass& action, bool on) { QV756setFlag(action, kSnappingBounce, on); }
bool QV768snappingJump(const VT804ActionClass& action) { return QV756flag(action, kSnappingJump); }
void QV768setSnappingJump(VT804ActionClass& action, bool on) { QV756setFlag(action, kSnappingJump, on); }

std::string QV768displaySnappingFuncName(const VT804ActionClass& action) {
    return formatString(QV704localized("Snap to %@", "qv"), {QV768localizedSnapping(QV768snappingOp(action))});
}

bool QV768isEqualToSnappingFuncOfAction(const VT804ActionClass& action, const VT804ActionClass& other) {
    if (action.selectorIX() != kQV704snapping || other.selectorIX() != kQV704snapping) return false;
    if (QV768snappingOp(action) != QV768snappingOp(other)) return false;
    bool click = QV768snappingClick(action);
    if (click != QV768snappingClick(other)) return false;
    // Bounce matters only together with click: two actions with click off are equal even if their
    // bounce flags differ.
    if (click && QV768snappingBounce(action) != QV768snappingBounce(other)) return false;
    return QV768snappingJump(action) == QV768snappingJump(other);
}

std::vector<std::string> QV768snappingKeys() { return {kSnappingOp, kSnappingClick, kSnappingBounce, kSnappingJump}; }

void QV768snappingSetButton(VT804ActionClass& action, uint64_t button, std::string_view scroll) {
    QV756moveToButtonsOnly(action, button, scroll);
}

// Returned by reference so that the user interface can install its sheet. It is empty until then,
// and calling an empty std::function throws, so test it first.
std::function<void()>& QV768accessibilitySheet() {
    static std::function<void()> sheet;
    return sheet;
}

bool QV768snappingWarning(VT804ActionClass& action, QV704Window* window) {
    auto trusted = QV712prefpaneValue("tarnAXAPIEnabled");
    // A missing value is treated like false. The result is then true whether or not a sheet was
    // shown; only the other case takes its result from the repeat warning.
    if (trusted && trusted->boolean().value_or(false)) return QV704repeatWarning(action, std::nullopt, window);
    if (window && QV768accessibilitySheet()) QV768accessibilitySheet()();
    return true;
}

// ---- device operations

namespace {

QV702DeviceOps deviceOpsOf(const VT802DeviceClass& device) {
    // A test can replace the operations here, and the device definition is then not consulted.
    if (const auto& seam = QV704testSeam().deviceOps) return seam(device);
    QV702DeviceOps out;
    if (const VT834DeviceDefinition* definition = device.deviceDefinition().get()) {
        out.ops = definition->deviceOps().value_or(std::vector<std::string>{});
        out.localized = definition->localizedDeviceOps().value_or(std::vector<std::string>{});
    }
    return out;
}

}  // namespace

std::vector<std::string> QV702deviceOps(const VT802DeviceClass* device) {
    if (!device) return {};
    return deviceOpsOf(*device).ops;
}

std::vector<std::string> QV702localizedDeviceOps(const VT802DeviceClass* device) {
    if (!device) return {};
    QV702DeviceOps d = deviceOpsOf(*device);
    // Without localized titles the stored names serve as titles, so the menu still has an item for
    // each operation.
    return d.localized.empty() ? d.ops : d.localized;
}

// ---- Device Control

std::string QV766deviceOp(const VT804ActionClass& action) {
    const Value* v = action.funcValueForKey(kDeviceOp);
    const std::string* s = v ? v->string() : nullptr;
    if (s && !s->empty()) return *s;
    auto ops = QV702deviceOps(action.device());
    return ops.empty() ? std::string() : ops.front();
}

void QV766setDeviceOp(VT804ActionClass& action, std::string_view op) {
    auto ops = QV702deviceOps(action.device());
    std::string first = ops.empty() ? std::string() : ops.front();
    // The default is the same first operation that QV766deviceOp falls back to, so both must take
    // it from the same list.
    QV756setOpValue(action, kDeviceOp, op, first);
}

std::size_t QV766deviceOpIX(const VT804ActionClass& action) {
    std::string op = QV766deviceOp(action);
    if (op.empty()) return kVT804notFound;
    return QV756indexIn(QV702deviceOps(action.device()), op);
}

void QV766setDeviceOpIX(VT804ActionClass& action, std::size_t index) {
    auto ops = QV702deviceOps(action.device());
    if (index < ops.size()) QV766setDeviceOp(action, ops[index]);
}

std::vector<std::string> QV766deviceOpMenu(const VT804ActionClass& action) {
    return QV702localizedDeviceOps(action.device());
}

std::string QV766displayDeviceFuncName(const VT804ActionClass& action) {
    auto titles = QV766deviceOpMenu(action);
    std::size_t ix = QV766deviceOpIX(action);
    // The index comes from the operation names but is used on the titles, so both lists must have
    // the same order. An unknown operation or a shorter title list gives an empty name.
    return ix < titles.size() ? titles[ix] : std::string();
}

bool QV766isEqualToDeviceFuncOfAction(const VT804ActionClass& action, const VT804ActionClass& other) {
    return action.selectorIX() == kQV704deviceControl && other.selectorIX() == kQV704deviceControl &&
           QV766deviceOp(action) == QV766deviceOp(other);
}

std::vector<std::string> QV766deviceKeys() { return {kDeviceOp}; }

void QV766deviceSetButton(VT804ActionClass& action, uint64_t button, std::string_view scroll) {
    QV756moveToButtonsOnly(action, button, scroll);
}

// ---- Compound

namespace {

// Compounds are made for the editor's display of inherited scrolls, a few
// at a time; the newest ones are kept, so a compound stays readable for as
// long as any editor shows it, and the table cannot grow without bound.
constexpr std::size_t kCompoundTokensKept = 4096;

// The shared pointers keep the actions alive until their tokens are dropped. The order list holds
// the same tokens, oldest first, and both must be changed together. The counter only goes up, so a
// dropped token is not given out again.
struct CompoundTokens {
    std::map<uint64_t, std::shared_ptr<VT804ActionClass>> actions;
    std::deque<uint64_t> order;
    uint64_t next = 0x51564B0000000000ull;  // far from the small numbers an imported value would carry
};

CompoundTokens& tokens() {
    static CompoundTokens t;
    return t;
}

// Each call issues new tokens, even for actions that already have some, so equal compounds can
// hold different tokens and must be compared through their actions.
Array tokensFor(const QV758ActionList& actions) {
    CompoundTokens& t = tokens();
    Array out;
    for (const auto& a : actions) {
        uint64_t token = t.next++;
        t.actions[token] = a;
        t.order.push_back(token);
        out.emplace_back(platform::Uid{token});
    }
    // The limit counts tokens, not compounds. With 4096 kept, a compound of two actions pushes out
    // the two oldest, and the compound that held them reads shorter from then on.
    while (t.order.size() > kCompoundTokensKept) {
        t.actions.erase(t.order.front());
        t.order.pop_front();
    }
    return out;
}

bool sameAction(const std::shared_ptr<VT804ActionClass>& a, const std::shared_ptr<VT804ActionClass>& b) {
    return a.get() == b.get();
}

}  // namespace

// Leaves out null pointers, kinds that refer to other settings, and compounds, going by the kind
// at the time of the call. Duplicates are judged by identity, so two separate actions with equal
// functions both stay, in their original order.
QV758ActionList QV758availableActions(const QV758ActionList& actions) {
    QV758ActionList out;
    for (const auto& a : actions) {
        if (!a) continue;
        std::size_t ix = a->selectorIX();
        if (ix == kQV704sameAsDefault || ix == kQV704sameAsNoModkeys || ix == kQV704compound) continue;
        if (std::any_of(out.begin(), out.end(), [&](const auto& b) { return sameAction(a, b); })) continue;
        out.push_back(a);
    }
    return out;
}

Dictionary QV758funcWithCompoundList(const QV758ActionList& actions) {
    Dictionary f;
    f["Selector"] = std::string("Compound");
    auto available = QV758availableActions(actions);
    // Without usable actions the list key is left out, which QV758compoundList reads as an empty
    // list.
    if (!available.empty()) f[kCompoundList] = tokensFor(available);
    return f;
}

QV758ActionList QV758compoundList(const VT804ActionClass& action) {
    QV758ActionList out;
    const Value* v = action.funcValueForKey(kCompoundList);
    const Array* a = v ? v->array() : nullptr;
    if (!a) return out;
    const CompoundTokens& t = tokens();
    for (const Value& item : *a) {
        auto uid = item.uid();
        if (!uid) continue;
        auto it = t.actions.find(uid->index);
        // Tokens no longer in the table are skipped, so the result can be shorter than the stored
        // array. Reading does not renew a token's place in the order.
        if (it != t.actions.end()) out.push_back(it->second);
    }
    return out;
}

void QV758setCompoundList(VT804ActionClass& action, const QV758ActionList& actions) {
    auto available = QV758availableActions(actions);
    action.setFuncValue(available.empty() ? Value() : Value(tokensFor(available)), kCompoundList);
}

// Shows the first two actions, one to a line, and ignores later ones. The line break is there even
// when a name is missing, so a single action gives its name followed by an empty line.
std::string QV758displayCompoundFuncName(const VT804ActionClass& action) {
    auto list = QV758compoundList(action);
    std::string first = list.size() > 0 ? QV704displayFuncName(*list[0]) : std::string();
    std::string second = list.size() > 1 ? QV704displayFuncName(*list[1]) : std::string();
    return formatString("%@\n%@", {first, second});
}

bool QV758isEqualToCompoundFuncOfAction(const VT804ActionClass& action, const VT804ActionClass& other) {
    if (action.selectorIX() != kQV704compound || other.selectorIX() != kQV704compound) return false;
    auto a = QV758compoundList(action), b = QV758compoundList(other);
    if (a.size() != b.size()) return false;
    // Compared pairwise, so the same actions in another order make a different compound.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!QV704isEqualToFuncOfAction(*a[i], *b[i])) return false;
    return true;
}

std::vector<std::string> QV758compoundKeys() { return {kCompoundList}; }
