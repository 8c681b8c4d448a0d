/*
 * Answers questions about a device record by layering three sources: what the user stored in the
 * record, what the linked device definition says, and built-in defaults. Part names and DPI levels
 * take the first source that has a value, while action lists are merged, from a base list through
 * the default application's list to one application's list. Base lists are costly to build and are
 * kept in a process-wide map keyed by record address, with checks that drop entries of records
 * that have gone or changed definition. Two process-wide flags alter the built-in names. Setters
 * store defaults as an empty Value, and reading the DPI levels can itself write to the record.
 */
#include "settings/device_settings.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>

#include "platform/foundation/bundle.h"
#include "platform/foundation/text.h"
#include "services/errors.h"
#include "settings/action.h"
#include "settings/application.h"
#include "settings/definitions.h"
#include "settings/device.h"
#include "settings/kinds/dispatch.h"

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// Without a bundle the key itself is the text, so callers get something to show.
std::string localized(std::string_view key, std::string_view table) {
    const platform::Bundle* b = VT802DeviceClass::VT802mainBundle();
    return b ? b->localizedString(key, table) : std::string(key);
}

// Part names are keyed from 1 while indexes start at 0: index 0 is stored under "1".
std::string buttonKey(std::size_t buttonIX) { return std::to_string(buttonIX + 1); }

const VT834DeviceDefinition* definitionOf(const VT802DeviceClass& device) { return device.deviceDefinition().get(); }

// Negative numbers count as absent. Casting them directly would wrap to huge unsigned values and
// pass as large counts or limits.
std::optional<uint64_t> nonNegative(std::optional<int64_t> v) {
    if (!v || *v < 0) return std::nullopt;
    return static_cast<uint64_t>(*v);
}

// The base lists kept beside the records. A record's entry also holds a
// token that only an observation on the record keeps alive, so an entry of a
// record that has gone (and whose address may be reused) is recognised.
struct BaseCache {
    // Expires once the observation's callback, which holds the last strong reference to the token,
    // is destroyed. Nothing else may keep the token, or a dead record would look alive.
    std::weak_ptr<int> alive;
    platform::store::Observation observation;
    // Held, so no later definition can take its address while entries are
    // compared by it.
    std::shared_ptr<const VT834DeviceDefinition> definition;
    VT804ActionList list;
};

std::map<const VT802DeviceClass*, BaseCache>& baseCaches() {
    static std::map<const VT802DeviceClass*, BaseCache> caches;
    return caches;
}

void purgeDeadCaches() {
    auto& caches = baseCaches();
    // erase returns the following element, so the loop must not advance again after removing an
    // entry.
    for (auto it = caches.begin(); it != caches.end();)
        it = it->second.alive.expired() ? caches.erase(it) : std::next(it);
}

std::atomic<bool> naturalDirection{false};
std::atomic<bool> swapButton{false};

}  // namespace

const Dictionary* QV702ddefContent(const VT802DeviceClass& device) {
    const VT834DeviceDefinition* d = definitionOf(device);
    return d ? d->content() : nullptr;
}

// ---- status

int QV702status(const VT802DeviceClass& device) {
    // The first match wins, so the order matters: a gesture device answers 1 even with its actions
    // switched off, and a device with no driver answers 2 before actionDisabled is looked at.
    if (device.isAppleGestureDevice()) return 1;
    if (device.driverManufacture().empty()) return 2;
    if (device.value("actionDisabled").boolean().value_or(false)) return 3;
    if (device.isAppleDriver() || device.isQuorvelDriver()) return 5;
    return 4;
}

std::string QV702statusIcon(const VT802DeviceClass& device) {
    switch (QV702status(device)) {
        case 2: return "StatusNone";
        case 3: return "StatusUnavailable";
        case 5: return "StatusAvailable";
        // Statuses 1 and 4 share this icon.
        default: return "StatusPartiallyAvailable";
    }
}

bool QV702hasError(const VT802DeviceClass& device) { return QV702status(device) != 5; }

// ---- part names

const Dictionary& QV702originalPartName() {
    static const platform::Bundle* builtFor = nullptr;
    // A separate flag is needed because a null bundle is a valid state to have built for, so
    // builtFor alone could not tell "not built yet" from "built without a bundle".
    static bool built = false;
    static Dictionary table;
    const platform::Bundle* bundle = VT802DeviceClass::VT802mainBundle();
    if (!built || builtFor != bundle) {
        // The rebuild changes the table in place, so pointers to its strings do not outlive a
        // bundle change. The lookups below copy the text before returning it.
        table.clear();
        table["1"] = Value(localized("Left Button", "qvdr"));
        table["2"] = Value(localized("Right Button", "qvdr"));
        table["3"] = Value(localized("Middle Button", "qvdr"));
        const std::string format = localized("Button %d", "qvdr");
        for (int i = 4; i <= 32; ++i) {
            // The number is put in by hand, so a translated format is not run as a printf format.
            // "Button %d" gives "Button 4" for 4; a translation without "%d" is used unchanged for
            // each number.
            const auto at = format.find("%d");
            std::string name = at == std::string::npos
                                   ? format
                                   : format.substr(0, at) + std::to_string(i) + format.substr(at + 2);
            table[std::to_string(i)] = Value(std::move(name));
        }
        // Scroll entries keep the untranslated name as key, so lookups do not depend on the
        // language.
        for (const std::string& s : VT804ActionClass::VT804actScrollList()) table[s] = Value(localized(s, "qvdr"));
        builtFor = bundle;
        built = true;
    }
    return table;
}

std::string QV702originalPartNameForButtonIX(std::size_t buttonIX) {
    // Exchanges the first two buttons: index 0 becomes 1 and 1 becomes 0. Higher indexes pass
    // through, and an index above 31 finds no entry and gives an empty name.
    if (QV702isSwapButton() && buttonIX <= 1) buttonIX = 1 - buttonIX;
    const std::string* s = platform::stringAt(QV702originalPartName(), buttonKey(buttonIX));
    return s ? *s : std::string();
}

std::string QV702originalPartNameForScroll(std::string_view scroll) {
    std::string key(scroll);
    // With natural direction on, the name of the opposite scroll is shown. A scroll without an
    // opposite keeps its own key.
    if (QV702isNaturalDirection())
        if (auto opposite = VT804ActionClass::oppositeScroll(scroll)) key = *opposite;
    const std::string* s = platform::stringAt(QV702originalPartName(), key);
    return s ? *s : std::string();
}

const Dictionary* QV702ddefPartName(const VT802DeviceClass& device) {
    const VT834DeviceDefinition* d = definitionOf(device);
    return d ? d->partName() : nullptr;
}

namespace {

std::optional<std::string> ddefName(const VT802DeviceClass& device, const std::string& key) {
    const VT834DeviceDefinition* d = definitionOf(device);
    return d ? d->partNameForKey(key) : std::nullopt;
}

std::optional<std::string> userName(const VT802DeviceClass& device, const std::string& key) {
    const Dictionary* names = device.value("partName").dictionary();
    const std::string* s = names ? platform::stringAt(*names, key) : nullptr;
    // An empty stored name counts as none, so the lookup goes on to the definition's name.
    if (!s || s->empty()) return std::nullopt;
    return *s;
}

void setUserName(VT802DeviceClass& device, std::string_view name, const std::string& key,
                 const std::string& defaultName) {
    // Works on a copy of the whole dictionary and writes it back through setValue, so the names of
    // other parts are kept and the record sees the change.
    Dictionary names = device.value("partName").dictionary() ? *device.value("partName").dictionary() : Dictionary{};
    // A name equal to the default is not kept, so the part follows later changes of the definition
    // or the language.
    if (name.empty() || name == defaultName)
        names.erase(key);
    else
        names[key] = Value(std::string(name));
    device.setValue("partName", names.empty() ? Value() : Value(std::move(names)));
}

}  // namespace

std::optional<std::string> QV702ddefPartNameForButtonIX(const VT802DeviceClass& device, std::size_t buttonIX) {
    return ddefName(device, buttonKey(buttonIX));
}

std::optional<std::string> QV702ddefPartNameForScroll(const VT802DeviceClass& device, std::string_view scroll) {
    return ddefName(device, std::string(scroll));
}

std::optional<std::string> QV702userPartNameForButtonIX(const VT802DeviceClass& device, std::size_t buttonIX) {
    return userName(device, buttonKey(buttonIX));
}

std::optional<std::string> QV702userPartNameForScroll(const VT802DeviceClass& device, std::string_view scroll) {
    return userName(device, std::string(scroll));
}

std::string QV702partNameForButtonIX(const VT802DeviceClass& device, std::size_t buttonIX) {
    if (auto s = QV702userPartNameForButtonIX(device, buttonIX)) return *s;
    if (auto s = QV702ddefPartNameForButtonIX(device, buttonIX)) return *s;
    // The swap flag matters just here. User and definition names are looked up under the real
    // button number.
    return QV702originalPartNameForButtonIX(buttonIX);
}

std::string QV702partNameForScroll(const VT802DeviceClass& device, std::string_view scroll) {
    if (auto s = QV702userPartNameForScroll(device, scroll)) return *s;
    if (auto s = QV702ddefPartNameForScroll(device, scroll)) return *s;
    return QV702originalPartNameForScroll(scroll);
}

void QV702setUserPartNameForButtonIX(VT802DeviceClass& device, std::string_view name, std::size_t buttonIX) {
    // The default leaves the user's current name out, since comparing with that would drop an
    // unchanged name. With swapped buttons and no definition name, index 0 compares with the
    // built-in name of "2" but stores under "1".
    std::string def =
        QV702ddefPartNameForButtonIX(device, buttonIX).value_or(QV702originalPartNameForButtonIX(buttonIX));
    setUserName(device, name, buttonKey(buttonIX), def);
}

void QV702setUserPartNameForScroll(VT802DeviceClass& device, std::string_view name, std::string_view scroll) {
    std::string def = QV702ddefPartNameForScroll(device, scroll).value_or(QV702originalPartNameForScroll(scroll));
    setUserName(device, name, std::string(scroll), def);
}

bool QV702isNaturalDirection() { return naturalDirection.load(); }
void setQV702isNaturalDirection(bool on) { naturalDirection.store(on); }
bool QV702isSwapButton() { return swapButton.load(); }
void setQV702isSwapButton(bool on) { swapButton.store(on); }

// ---- horizontal-scroll option

const std::vector<std::string>& QV702hScrollOps() {
    // The order is a contract: these positions are the option's index, QV702isHScrollOpNone tests
    // for 2, and the action lists pass the index on to the horizontal-scroll filter.
    static const std::vector<std::string> ops{"Tilt", "Roll", "None"};
    return ops;
}

std::size_t QV702hScrollOpIX(const VT802DeviceClass& device) {
    const std::string* s = device.value("hScrollOp").string();
    if (!s) return 0;
    const auto& ops = QV702hScrollOps();
    auto it = std::find(ops.begin(), ops.end(), *s);
    return it == ops.end() ? 0 : static_cast<std::size_t>(it - ops.begin());
}

std::string QV702hScrollOp(const VT802DeviceClass& device) { return QV702hScrollOps()[QV702hScrollOpIX(device)]; }

void setQV702hScrollOp(VT802DeviceClass& device, std::string_view op) {
    // The default is stored as an empty Value, which the getter reads as index 0. Other texts are
    // stored unchecked, and an unknown one also reads as index 0.
    if (op.empty() || op == "Tilt")
        device.setValue("hScrollOp", Value());
    else
        device.setValue("hScrollOp", Value(std::string(op)));
}

void setQV702hScrollOpIX(VT802DeviceClass& device, std::size_t index) {
    const auto& ops = QV702hScrollOps();
    setQV702hScrollOp(device, index < ops.size() ? ops[index] : ops[0]);
}

std::vector<std::string> QV702hScrollOpMenu() {
    std::vector<std::string> out;
    for (const auto& op : QV702hScrollOps()) out.push_back(localized(op, "qv"));
    return out;
}

bool QV702isHScrollOpNone(const VT802DeviceClass& device) { return QV702hScrollOpIX(device) == 2; }

bool QV702fixedButtonCount(const VT802DeviceClass& device) {
    const VT834DeviceDefinition* d = definitionOf(device);
    return d && d->buttonCount();
}

bool QV702fixedHScrollOp(const VT802DeviceClass& device) {
    const VT834DeviceDefinition* d = definitionOf(device);
    return d && d->hScrollOp();
}

// ---- action lists

std::optional<Array> QV702ddefActDicList(const VT802DeviceClass& device) {
    const VT834DeviceDefinition* d = definitionOf(device);
    std::optional<Array> list = d ? d->actDicList() : std::nullopt;
    // The check answers a message when it objects, so a true result here means the list is
    // refused.
    if (!list || QV704validateActDicList(*list, device.context())) return std::nullopt;
    return list;
}

VT804ActionList QV702unresolvedBaseActionList(const VT802DeviceClass& device) {
    platform::store::Context* moc = device.context();
    VT804ActionList ddef;
    // Unknown scrolls are taken out before the definition's actions are collected. Without a
    // usable definition list, ddef stays empty and the base comes from the original actions alone.
    if (auto dicts = QV702ddefActDicList(device))
        ddef = VT804collectDdefActionList(QV704removeUnknownScroll(VT804actionListWithActDicList(*dicts, moc)));
    return VT804baseActionListWithOriginalActionList(QV704originalActionList(moc), ddef);
}

// Returns the cached list, building it on the first call or when the entry no longer fits the
// record. Building registers an observation on the record, although the record is passed as const.
VT804ActionList QV702baseActionList(const VT802DeviceClass& device) {
    auto& caches = baseCaches();
    auto it = caches.find(&device);
    // Two ways for an entry to be stale: its token has expired, so the address may now belong to
    // another record, or the record is linked to a different definition object. Definitions are
    // compared by address, not by content.
    if (it != caches.end() && (it->second.alive.expired() || it->second.definition != device.deviceDefinition())) {
        caches.erase(it);
        it = caches.end();
    }
    if (it == caches.end()) {
        // Cleaning up on a miss keeps entries of vanished records from piling up, and leaves cache
        // hits cheap.
        purgeDeadCaches();
        BaseCache entry;
        auto token = std::make_shared<int>(0);
        entry.alive = token;
        // The callback does nothing when the record changes; it is there to carry the token. Once
        // this function returns, the local reference is gone and the callback holds the only one.
        // The const_cast is needed to register on a const record.
        entry.observation = const_cast<VT802DeviceClass&>(device).observe(
            "QV702baseActionList", [token](platform::store::Object&, const std::string&) {});
        entry.definition = device.deviceDefinition();
        entry.list = QV704resolveTwoWayScrollActionList(QV702unresolvedBaseActionList(device), device.context());
        it = caches.emplace(&device, std::move(entry)).first;
    }
    // Runs on hits as well as fresh builds, so a parent set on a cached action since the last call
    // is cleared. The nested two-way action has its own parent and must be cleared separately.
    for (const auto& a : it->second.list) {
        a->setParentApplication(nullptr);
        if (a->twoWayScrollAction) a->twoWayScrollAction->setParentApplication(nullptr);
    }
    return it->second.list;
}

void setQV702baseActionList(const VT802DeviceClass& device, std::optional<VT804ActionList> list) {
    auto& caches = baseCaches();
    if (!list) {
        caches.erase(&device);
        return;
    }
    // Assigning through caches[&device] without this call would create an entry whose empty
    // weak_ptr counts as expired, and the next read would throw the new list away.
    QV702baseActionList(device);  // makes the entry and its token
    caches[&device].list = std::move(*list);
}

// Lays the default application's stored actions over the base list. The steps depend on each
// other: the stored actions are filtered, then two-way scrolls are resolved, then the lists are
// merged, and last the horizontal scrolls that the option leaves unused are removed from the
// result.
VT804ActionList QV702defActionList(const VT802DeviceClass& device) {
    VT804ActionList base = QV702baseActionList(device);
    if (base.empty()) {
        VT810stackError(nullptr, 7020406);
        return {};
    }
    VT803AppClass* def = device.defApplication();
    // Copies are made for the default application, so that merging does not work on the cached
    // base actions, which must stay without a parent.
    VT804ActionList copies = VT804copyActionList(base, def);
    VT804ActionList defActions = QV704resolveTwoWayScrollActionList(
        QV704removeButtonOutOfCount(QV704removeUnknownScroll(VT804storedActions(def))), device.context());
    return QV704removeUnusedHorizontalScroll(VT804defActionListWithBaseActionList(copies, defActions),
                                             QV702hScrollOpIX(device));
}

VT804ActionList QV702appActionListForApp(const VT802DeviceClass& device, const VT803AppClass* application,
                                         const VT804ActionList& defActionList) {
    if (!application || application->isDefault()) return defActionList;
    VT804ActionList appActions = QV704resolveTwoWayScrollActionList(
        QV704removeButtonOutOfCount(QV704removeUnknownScroll(VT804storedActions(application))), device.context());
    // Tested after filtering, so an application whose stored actions are all unknown scrolls or
    // buttons out of count also gets the default list.
    if (appActions.empty()) return defActionList;
    return QV704removeUnusedHorizontalScroll(VT804appActionListWithDefActionList(defActionList, appActions),
                                             QV702hScrollOpIX(device));
}

VT804ActionList QV702appActionListForApp(const VT802DeviceClass& device, const VT803AppClass* application) {
    VT804ActionList def = QV702defActionList(device);
    // An empty base list has already pushed 7020406 by now, so this adds a second error that tells
    // where the request came from.
    if (def.empty()) {
        VT810stackError(nullptr, 7020456);
        return {};
    }
    return QV702appActionListForApp(device, application, def);
}

// ---- DPI levels

std::size_t QV702dpiCount(const VT802DeviceClass& device) {
    const VT834DeviceDefinition* d = definitionOf(device);
    auto v = d ? nonNegative(d->dpiCount()) : std::nullopt;
    // The limit is applied in 64 bits before narrowing: a definition's 25 gives 20, while -1 or no
    // value gives 0, which means no DPI levels.
    return v ? static_cast<std::size_t>(std::min<uint64_t>(*v, kQV702maxDPICount)) : 0;
}

bool QV702hasDPILevel(const VT802DeviceClass& device) { return QV702dpiCount(device) > 0; }

std::optional<uint64_t> QV702dpiMinValue(const VT802DeviceClass& device) {
    const VT834DeviceDefinition* d = definitionOf(device);
    return d ? nonNegative(d->dpiMinValue()) : std::nullopt;
}

std::optional<uint64_t> QV702dpiMaxValue(const VT802DeviceClass& device) {
    const VT834DeviceDefinition* d = definitionOf(device);
    return d ? nonNegative(d->dpiMaxValue()) : std::nullopt;
}

Array QV702initialDPIValues(const VT802DeviceClass& device) {
    const VT834DeviceDefinition* d = definitionOf(device);
    return d ? d->dpiValues().value_or(Array{}) : Array{};
}

Array QV702userDPIValues(const VT802DeviceClass& device) {
    const Value* v = device.expansionDataForKey("dpiValues");
    const Array* levels = v ? v->array() : nullptr;
    return levels ? *levels : Array{};
}

void setQV702userDPIValues(VT802DeviceClass& device, const Array& levels) {
    device.setExpansionData(levels.empty() ? Value() : Value(levels), "dpiValues");
}

// Needs a writable record because the first read may store the definition's levels as the user's
// own. From then on the stored list is used, even if another definition is linked, until it is
// emptied.
Array QV702dpiValues(VT802DeviceClass& device) {
    Array levels = QV702userDPIValues(device);
    if (levels.empty()) {
        Array initial = QV702initialDPIValues(device);
        if (!initial.empty()) {
            setQV702userDPIValues(device, initial);
            levels = std::move(initial);
        }
    }
    const std::size_t count = QV702dpiCount(device);
    // The cut affects the returned copy alone; the stored list keeps its extra levels. With a
    // count of 0 the result is empty.
    if (levels.size() > count) levels.resize(count);
    return levels;
}

void setQV702dpiValues(VT802DeviceClass& device, const Array& levels) {
    Array stored = levels;
    // Keeps a default level in a non-empty list: 800 and 1600 with neither marked are stored with
    // 800 as default. A first entry that is not a dictionary is replaced by one holding just the
    // mark. An empty list is stored as none, so the next QV702dpiValues seeds it again.
    if (!stored.empty() && !QV702dpiDefLevelFromList(stored)) {
        Dictionary first = stored[0].dictionary() ? *stored[0].dictionary() : Dictionary{};
        first["default"] = Value(true);
        stored[0] = Value(std::move(first));
    }
    setQV702userDPIValues(device, stored);
}

uint64_t QV702dpiValueAtIndex(VT802DeviceClass& device, std::size_t index) {
    Array levels = QV702dpiValues(device);
    if (index >= levels.size()) return 0;
    const Dictionary* level = levels[index].dictionary();
    auto value = level ? nonNegative(platform::integerAt(*level, "value")) : std::nullopt;
    auto maximum = QV702dpiMaxValue(device);
    // A maximum is required, while a missing minimum counts as 0. A result of 0 therefore means
    // "no usable value", not a level.
    if (!value || !maximum) return 0;
    // Out-of-range values are refused, not clamped: with a range of 200 to 8000, 8000 is returned
    // but 100 and 8001 give 0. A definition's maximum above 30000 is lowered to 30000 for this
    // test.
    if (*value < QV702dpiMinValue(device).value_or(0) || *value > std::min(*maximum, kQV702maxDPIValue)) return 0;
    return *value;
}

std::optional<std::size_t> QV702dpiDefLevelFromList(const Array& levels) {
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const Dictionary* level = levels[i].dictionary();
        // The first marked level wins if several are marked; entries that are not dictionaries are
        // skipped but still count in the index.
        if (level && platform::booleanAt(*level, "default").value_or(false)) return i;
    }
    return std::nullopt;
}

std::size_t QV702dpiDefLevel(VT802DeviceClass& device) {
    // 0 is returned for an empty list too, so check the list's size before using it as an index.
    return QV702dpiDefLevelFromList(QV702dpiValues(device)).value_or(0);
}

// The last level cannot be removed. An emptied list would be filled again from the definition on
// the next read.
bool QV702dpiValuesCanRemove(VT802DeviceClass& device) { return QV702dpiValues(device).size() > 1; }

bool QV702dpiValuesCanInsert(VT802DeviceClass& device) { return QV702dpiValues(device).size() < QV702dpiCount(device); }

// ---- other

double QV702smoothScrollSens(const VT802DeviceClass& device) {
    const VT834DeviceDefinition* d = definitionOf(device);
    return d ? d->smoothScrollSens() : 0.0;
}

bool QV702hasPurePrimaryClickInApp(const VT802DeviceClass& device, const VT803AppClass* application) {
    return QV704hasPurePrimaryClickInActionList(QV702appActionListForApp(device, application));
}

std::vector<VT803AppClass*> QV702primaryClickErrorApps(const VT802DeviceClass& device) {
    std::vector<VT803AppClass*> apps = device.applications();
    std::stable_sort(apps.begin(), apps.end(),
                     [](const VT803AppClass* a, const VT803AppClass* b) { return VT803AppClass::appLess(*a, *b); });
    std::vector<VT803AppClass*> out;
    // Computed once and shared by the loop, because building the default list for each application
    // would repeat the same merge.
    VT804ActionList def = QV702defActionList(device);
    for (VT803AppClass* app : apps) {
        if (!QV704hasPurePrimaryClickInActionList(QV702appActionListForApp(device, app, def))) out.push_back(app);
    }
    return out;
}

void QV702initQuorvelInfo(VT802DeviceClass& device) {
    device.setValue("applicationSelectedIndex", Value());
    device.setValue("actionDisabled", Value());
    // The button count is the one field here that gets a real value; the others are set to an
    // empty Value and so return to their defaults.
    device.setValue("buttonCount", Value(16));
    device.setValue("hScrollOp", Value());
    device.setValue("partName", Value());
    // With the user's levels gone, the next QV702dpiValues call copies the definition's levels in
    // again.
    device.setExpansionData(Value(), "dpiValues");
}

// Goes back one step at a time and may answer with another derived key: QV702hasError leads to
// QV702status, which leads to actionDisabled and driverManufacture. To reach the stored keys,
// repeat the lookup until the answer is empty. A new derived value needs its entry here.
std::vector<std::string> QV702keysAffecting(std::string_view derivedKey) {
    if (derivedKey == "QV702status") return {"actionDisabled", "driverManufacture"};
    if (derivedKey == "QV702statusIcon" || derivedKey == "QV702hasError") return {"QV702status"};
    if (derivedKey == "QV702hScrollOpIX" || derivedKey == "QV702isHScrollOpNone") return {"hScrollOp"};
    if (derivedKey == "QV702userDPIValues") return {"expansionData"};
    if (derivedKey == "QV702dpiValues") return {"QV702userDPIValues"};
    if (derivedKey == "QV702dpiValuesCanInsert") return {"QV702dpiValues"};
    return {};
}
