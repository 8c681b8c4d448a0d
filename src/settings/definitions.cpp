/*
 * Reads device definition files, picks the one that best fits a device's identity and applies it
 * to the device's record. Files from the folders, walked in order of precedence, become immutable
 * definitions in a set that holds one per file name; the set is then filtered by system version
 * and searched by vendor, product and model id and transport. File content is checked when a key
 * is read, not when the file is loaded, so a bad key costs only that key. The list is rebuilt from
 * disk on each lookup, while a chosen definition stays alive through its shared pointer. The
 * insert function creates a record with its favourites and default application first and applies a
 * definition last.
 */
#include "settings/definitions.h"

#include <algorithm>
#include <functional>

#include "platform/foundation/bundle.h"
#include "platform/foundation/files.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/text.h"
#include "platform/platform.h"
#include "platform/system/facts.h"
#include "services/errors.h"
#include "services/utilities.h"
#include "settings/device.h"
#include "settings/device_settings.h"

namespace fs = std::filesystem;
using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

// "<key>_<first two letters of the user's first language>".
std::string localizedKey(std::string_view key) {
    // Only the first two characters count, so "en-US" turns "name" into "name_en". The language
    // list must not be empty, since front() is taken without a check.
    std::string lang = platform::preferredLanguages().front().substr(0, 2);
    std::string k(key);
    k += '_';
    k += lang;
    return k;
}

// The value under the localised key when check accepts it, else the value
// under the plain key when check accepts that; a mistyped localised value
// does not hide a good plain one.
template <typename Check>
auto localizedChecked(const Dictionary& dict, std::string_view key, Check check)
    -> decltype(check(std::declval<const Value&>())) {
    // The check must return something that tests as false when it refuses and can be built empty,
    // such as an optional. A refused localised value falls through to the plain key, whose result
    // is final.
    if (auto it = dict.find(localizedKey(key)); it != dict.end())
        if (auto r = check(it->second)) return r;
    if (auto it = dict.find(key); it != dict.end()) return check(it->second);
    return {};
}

std::optional<std::string> checkedName(const Value& v) {
    const std::string* s = v.string();
    // The length is counted in UTF-16 units, not bytes, so a name of 100 accented letters passes
    // although its UTF-8 form is longer. Exactly 100 units is still accepted.
    if (!s || s->empty() || platform::utf16Length(*s) > kVT834maxNameLength) return std::nullopt;
    return *s;
}

// The list is taken whole or not at all: one entry that is no string refuses everything. An empty
// array gives an empty list, which is different from none.
std::optional<std::vector<std::string>> stringList(const Value& v, std::size_t maxCount) {
    const Array* a = v.array();
    if (!a || a->size() > maxCount) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(a->size());
    for (const Value& e : *a) {
        const std::string* s = e.string();
        if (!s) return std::nullopt;
        out.push_back(*s);
    }
    return out;
}

std::optional<int64_t> nonNegativeInteger(const Value* v) {
    // Null is allowed so that a key lookup can be passed in directly. Booleans are turned away
    // first, so true cannot count as 1.
    if (!v || v->type() == Value::Type::Boolean) return std::nullopt;
    auto i = v->integer();
    if (!i || *i < 0) return std::nullopt;
    return i;
}

// A missing id and an id out of range are kept apart. The first reads 0 and can match a device
// whose id is 0; the second, such as 4294967296 or -1, reads none and matches no device, because
// an empty optional is unequal to every number.
std::optional<uint32_t> idAt(const Dictionary& personality, std::string_view key) {
    auto it = personality.find(key);
    if (it == personality.end()) return 0u;
    if (it->second.type() != Value::Type::Integer) return 0u;  // mistyped reads as a missing id
    int64_t v = *it->second.integer();
    if (v < 0 || v > int64_t{UINT32_MAX}) return std::nullopt;
    return static_cast<uint32_t>(v);
}

// The resources folder of an installed pane bundle.
std::optional<fs::path> paneDefinitionFolder(const std::optional<fs::path>& pane) {
    if (!pane) return std::nullopt;
    if (auto bundle = platform::Bundle::open(*pane)) return bundle->resourcesFolder() / kVT834folderName;
    // When the bundle cannot be opened, the usual bundle layout is assumed; a folder that turns
    // out not to exist merely adds no definitions.
    return *pane / "Contents" / "Resources" / kVT834folderName;
}

}  // namespace

// ---- version texts

int VT834compareVersions(std::string_view a, std::string_view b) {
    // Both texts are walked in step. Where both have a digit, the whole runs are compared as
    // numbers; otherwise single characters are. For "10.10" and "10.9" the runs "10" and the dots
    // are equal, then "10" against "9" answers 1.
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            std::string_view ra = a.substr(i, ei - i), rb = b.substr(j, ej - j);
            while (ra.size() > 1 && ra.front() == '0') ra.remove_prefix(1);
            while (rb.size() > 1 && rb.front() == '0') rb.remove_prefix(1);
            // With leading zeros gone, the longer run is the larger number and equal lengths
            // compare as text. No run is converted to an integer, so a very long one cannot
            // overflow.
            if (ra.size() != rb.size()) return ra.size() < rb.size() ? -1 : 1;
            if (int c = ra.compare(rb); c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        // Compared as unsigned bytes, so that characters outside ASCII sort the same whether or
        // not the platform's char is signed.
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is used up here and all before was equal, so the one with characters left is the
    // larger: "10.12" against "10.12.0" answers -1.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// ---- VT834DeviceDefinition

VT834DeviceDefinition::VT834DeviceDefinition(std::string fileName, std::optional<Dictionary> content)
    : fileName_(std::move(fileName)), content_(std::move(content)) {}

std::shared_ptr<const VT834DeviceDefinition> VT834DeviceDefinition::deviceDefinitionWithBytes(std::string fileName,
                                                                                              std::string_view bytes) {
    if (fileName.empty()) return nullptr;
    // Content stays none for oversized, unparsable or non-dictionary data, yet a definition is
    // still made. It holds its file name in the set and so hides same-named files of later
    // folders, but without personalities it matches no device.
    std::optional<Dictionary> content;
    if (bytes.size() <= kVT834maxFileBytes)
        if (auto v = platform::parsePlist(bytes))
            if (Dictionary* d = v->dictionary()) content = std::move(*d);
    return std::make_shared<const VT834DeviceDefinition>(std::move(fileName), std::move(content));
}

std::shared_ptr<const VT834DeviceDefinition> VT834DeviceDefinition::deviceDefinitionWithURL(const fs::path& url) {
    std::string name = url.stem().string();
    if (name.empty()) return nullptr;
    auto bytes = platform::readFileBytes(url, kVT834maxFileBytes);
    // A file that cannot be read is treated like one with bad content and keeps its name.
    if (!bytes) return std::make_shared<const VT834DeviceDefinition>(std::move(name), std::nullopt);
    return deviceDefinitionWithBytes(std::move(name),
                                     std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::string VT834DeviceDefinition::description() const {
    return content_ ? platform::describe(Value(*content_)) : std::string("(null)");
}

// Built from the file name alone, to agree with isEqual: equal definitions must have equal hashes.
std::size_t VT834DeviceDefinition::hash() const { return std::hash<std::string>{}(fileName_); }

const Value* VT834DeviceDefinition::objectForKey(std::string_view key) const {
    if (!content_) return nullptr;
    auto it = content_->find(key);
    // The pointer leads into this definition's own content, so it is valid only while the
    // definition lives. The same holds for the pointers that partName, personalities and
    // personalityForVID return.
    return it == content_->end() ? nullptr : &it->second;
}

platform::Date VT834DeviceDefinition::createDate() const {
    const Value* v = objectForKey("createDate");
    if (v && v->type() == Value::Type::Date) return *v->date();
    // Zero seconds makes an undated definition lose in prefersTo to one with a date after the
    // reference date.
    return platform::Date{0};
}

std::string VT834DeviceDefinition::osVersion() const {
    const Value* v = objectForKey("osVersion");
    const std::string* s = v ? v->string() : nullptr;
    return s && !s->empty() ? *s : std::string(kVT834defaultOSVersion);
}

std::optional<std::string> VT834DeviceDefinition::name() const {
    if (!content_) return std::nullopt;
    return localizedChecked(*content_, "name", checkedName);
}

std::optional<std::string> VT834DeviceDefinition::pointerResolution() const {
    const Value* v = objectForKey("pointerResolution");
    const std::string* s = v ? v->string() : nullptr;
    if (!s) return std::nullopt;
    double dpi = platform::doubleValue(*s);
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused too. The original text is returned, not the parsed number.
    if (!(dpi >= kVT834minPointerResolution && dpi <= kVT834maxPointerResolution)) return std::nullopt;
    return *s;
}

std::optional<int64_t> VT834DeviceDefinition::buttonCount() const {
    auto n = nonNegativeInteger(objectForKey("buttonCount"));
    if (!n || *n < 1 || *n > kVT834maxButtonCount) return std::nullopt;
    return n;
}

std::optional<std::string> VT834DeviceDefinition::hScrollOp() const {
    const Value* v = objectForKey("hScrollOp");
    const std::string* s = v ? v->string() : nullptr;
    if (!s || (*s != "Tilt" && *s != "Roll" && *s != "None")) return std::nullopt;
    return *s;
}

const Dictionary* VT834DeviceDefinition::partName() const {
    const Value* v = objectForKey("partName");
    const Dictionary* d = v ? v->dictionary() : nullptr;
    if (!d || d->size() > kVT834maxPartNames) return nullptr;
    return d;
}

std::optional<std::string> VT834DeviceDefinition::partNameForKey(std::string_view key) const {
    const Dictionary* names = partName();
    if (!names || key.empty()) return std::nullopt;
    return localizedChecked(*names, key, [](const Value& v) -> std::optional<std::string> {
        const std::string* s = v.string();
        // The limit is one tighter than in checkedName: a part name may have at most 99 units, a
        // product name 100.
        if (!s || s->empty() || platform::utf16Length(*s) >= kVT834maxNameLength) return std::nullopt;
        return *s;
    });
}

std::optional<std::vector<std::string>> VT834DeviceDefinition::deviceOps() const {
    const Value* v = objectForKey("deviceOps");
    return v ? stringList(*v, kVT834maxDeviceOps) : std::nullopt;
}

std::optional<std::vector<std::string>> VT834DeviceDefinition::localizedDeviceOps() const {
    // The localised titles have no limit on their count, unlike deviceOps. An empty or mistyped
    // localised list falls back to the plain one.
    if (const Value* v = objectForKey(localizedKey("deviceOps")))
        if (auto titles = stringList(*v, SIZE_MAX); titles && !titles->empty()) return titles;
    return deviceOps();
}

std::optional<Array> VT834DeviceDefinition::actDicList() const {
    const Value* v = objectForKey("actDicList");
    const Array* a = v ? v->array() : nullptr;
    // The limit applies to the list as stored, before duplicates go: 50 entries are refused even
    // if they are all equal.
    if (!a || a->size() > kVT834maxActDics) return std::nullopt;
    Array out;
    for (const Value& e : *a) {
        if (!e.dictionary()) return std::nullopt;
        if (std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
    }
    return out;
}

const Array* VT834DeviceDefinition::personalities() const {
    const Value* v = objectForKey("personalities");
    const Array* a = v ? v->array() : nullptr;
    if (!a || a->size() > kVT834maxPersonalities) return nullptr;
    // Checking every entry here is what lets personalityForVID dereference each one as a
    // dictionary without a test.
    for (const Value& e : *a)
        if (!e.dictionary()) return nullptr;
    return a;
}

std::optional<Array> VT834DeviceDefinition::dpiValues() const {
    const Value* v = objectForKey("dpiValues");
    const Array* a = v ? v->array() : nullptr;
    if (!a) return std::nullopt;
    for (const Value& e : *a) {
        const Dictionary* level = e.dictionary();
        if (!level) return std::nullopt;
        auto value = level->find("value");
        // The number is only checked, not extracted: the accepted list is returned as stored,
        // including other keys its entries may carry. An empty list passes and is returned empty.
        if (value == level->end() || !nonNegativeInteger(&value->second)) return std::nullopt;
        auto isDefault = level->find("default");
        if (isDefault != level->end() && isDefault->second.type() != Value::Type::Boolean) return std::nullopt;
    }
    return *a;
}

std::optional<int64_t> VT834DeviceDefinition::dpiCount() const { return nonNegativeInteger(objectForKey("dpiCount")); }
std::optional<int64_t> VT834DeviceDefinition::dpiMinValue() const {
    return nonNegativeInteger(objectForKey("dpiMinValue"));
}
std::optional<int64_t> VT834DeviceDefinition::dpiMaxValue() const {
    return nonNegativeInteger(objectForKey("dpiMaxValue"));
}

double VT834DeviceDefinition::smoothScrollSens() const {
    const Value* v = objectForKey("smoothScrollSens");
    // Booleans are excluded before the conversion, so true does not become a sensitivity of 1.
    if (!v || v->type() == Value::Type::Boolean) return 0;
    return v->real().value_or(0);
}

bool VT834DeviceDefinition::autoWheelMode() const {
    const Value* v = objectForKey("Logitech autoWheelMode");
    return v && v->type() == Value::Type::Boolean && *v->boolean();
}

std::optional<uint32_t> VT834DeviceDefinition::vidOfPersonality(const Dictionary& p) { return idAt(p, "vid"); }
std::optional<uint32_t> VT834DeviceDefinition::pidOfPersonality(const Dictionary& p) { return idAt(p, "pid"); }
std::optional<uint32_t> VT834DeviceDefinition::midOfPersonality(const Dictionary& p) { return idAt(p, "mid"); }

std::optional<std::string> VT834DeviceDefinition::transportOfPersonality(const Dictionary& p) {
    const std::string* s = platform::stringAt(p, "transport");
    return s ? std::optional<std::string>(*s) : std::nullopt;
}

std::optional<std::string> VT834DeviceDefinition::nameOfPersonality(const Dictionary& p) {
    return localizedChecked(p, "name", checkedName);
}

const Dictionary* VT834DeviceDefinition::personalityForVID(uint32_t vendorID, uint32_t productID, uint32_t modelID,
                                                           std::string_view transport) const {
    const Array* list = personalities();
    if (!list) return nullptr;
    for (const Value& e : *list) {
        const Dictionary& p = *e.dictionary();
        // Ids must match exactly; a personality without a model id therefore covers only devices
        // whose model id is 0.
        if (vidOfPersonality(p) != vendorID || pidOfPersonality(p) != productID || midOfPersonality(p) != modelID)
            continue;
        auto t = transportOfPersonality(p);
        // A personality without a transport fits any. The first fit in file order wins, so such an
        // entry placed early takes precedence over a later one that names the transport.
        if (!t || t->empty() || *t == transport) return &p;
    }
    return nullptr;
}

std::optional<std::string> VT834DeviceDefinition::nameForVID(uint32_t vendorID, uint32_t productID, uint32_t modelID,
                                                             std::string_view transport) const {
    // A personality that matches but has no usable name still falls back to the definition's own
    // name.
    if (const Dictionary* p = personalityForVID(vendorID, productID, modelID, transport))
        if (auto n = nameOfPersonality(*p)) return n;
    return name();
}

bool VT834DeviceDefinition::isAvailableForCurrentOS() const {
    platform::SystemVersion v = platform::facts().systemVersion();
    // Three parts are always written, so a required "10.12" is met by a running "10.12.0": the
    // longer text counts as larger.
    std::string running = platform::formatC("%d.%d.%d", v.major, v.minor, v.bugfix);
    return VT834compareVersions(running, osVersion()) >= 0;
}

bool VT834DeviceDefinition::prefersTo(const VT834DeviceDefinition* other) const {
    if (!other) return true;
    double mine = createDate().seconds, theirs = other->createDate().seconds;
    // Dates decide alone when they differ; a higher system version cannot make up for an older
    // date. A full tie answers false, which leaves an earlier choice in place.
    if (mine != theirs) return mine > theirs;
    return VT834compareVersions(osVersion(), other->osVersion()) > 0;
}

// ---- VT834DeviceDefinitionSet

bool VT834DeviceDefinitionSet::add(VT834Definition definition) {
    // Since the first of a name stays, the order of adding is the order of precedence. None is
    // refused as well, so the result of a file reader can be passed straight in.
    if (!definition || contains(definition->fileName())) return false;
    items_.push_back(std::move(definition));
    return true;
}

bool VT834DeviceDefinitionSet::contains(std::string_view fileName) const {
    return std::any_of(items_.begin(), items_.end(), [&](const auto& d) { return d->fileName() == fileName; });
}

void VT834DeviceDefinitionSet::removeUnavailable() {
    std::erase_if(items_, [](const auto& d) { return !d->isAvailableForCurrentOS(); });
}

// ---- collecting and choosing

std::vector<fs::path> VT834deviceDefFolders() {
    std::vector<fs::path> folders;
    if (auto shared = VT814prefsFolderURL(true)) {
        // The user's folder comes first so that its files hide those of the panes. It is listed
        // even when it could not be created.
        fs::path user = *shared / kVT834folderName;
        if (!platform::isReachable(user)) platform::createFolder(user);  // a failure only means no user files
        folders.push_back(user);
    }
    if (auto own = paneDefinitionFolder(VT812prefPaneURLForQuorvel())) folders.push_back(*own);
    if (auto sibling = paneDefinitionFolder(VT812prefPaneURLForDriftel())) folders.push_back(*sibling);
    return folders;
}

VT834DeviceDefinitionSet VT834deviceDefsInDirectory(const fs::path& folder) {
    VT834DeviceDefinitionSet set;
    auto items = VT812contentsOfDirectory(folder);
    if (!items) return set;
    for (const fs::path& item : *items) {
        // The comparison is case-sensitive: "Mouse.xml" is taken and "Mouse.XML" is not.
        if (item.extension() != std::string(".") + kVT834fileExtension) continue;
        set.add(VT834DeviceDefinition::deviceDefinitionWithURL(item));
    }
    return set;
}

std::optional<VT834DeviceDefinitionSet> VT834deviceDefList() {
    VT834DeviceDefinitionSet set;
    for (const fs::path& folder : VT834deviceDefFolders())
        for (const auto& definition : VT834deviceDefsInDirectory(folder)) set.add(definition);
    // Hiding goes by name before availability: a user's file for a newer
    // system still hides the bundle's file of the same name.
    set.removeUnavailable();
    // Callers test for none, so an emptied set is reported the same way as no files at all.
    if (set.empty()) return std::nullopt;
    return set;
}

VT834Definition VT834deviceDefFromList(const VT834DeviceDefinitionSet* list, uint32_t vendorID, uint32_t productID,
                                       uint32_t modelID, std::string_view transport) {
    if (!list) return nullptr;
    VT834Definition best;
    for (const auto& definition : *list) {
        if (!definition->personalityForVID(vendorID, productID, modelID, transport)) continue;
        // With nothing chosen yet, prefersTo receives null and answers true, so the first match is
        // taken. Later ones replace it only when strictly better, so ties go to the definition
        // added first.
        if (definition->prefersTo(best.get())) best = definition;
    }
    return best;
}

VT834Definition VT834deviceDef(uint32_t vendorID, uint32_t productID, uint32_t modelID, std::string_view transport) {
    auto list = VT834deviceDefList();
    // The list is local to this call; the returned shared pointer keeps the chosen definition
    // alive after the rest is released.
    return VT834deviceDefFromList(list ? &*list : nullptr, vendorID, productID, modelID, transport);
}

// ---- applying

VT802DeviceClass* QV714insertDefinedDevice(uint32_t vendorID, uint32_t productID, uint32_t modelID,
                                           const std::string& transport, platform::IOObject registry, VT814Context* moc,
                                           double sensitivity, double acceleration) {
    // Nothing needs removing if this step fails, as no record exists yet; that is why the cleanup
    // helper is defined only after the check.
    VT802DeviceClass* device = VT814insertDeviceWithInfo(vendorID, productID, modelID, transport, registry, moc);
    if (!device) {
        VT810stackError(nullptr, 7140118);
        return nullptr;
    }
    // A half-made record would be found by the next lookup of this identity
    // and saved without its favourites or its default application, so a
    // failure takes the record (and what it owns) out again.
    auto fail = [&](int64_t code) -> VT802DeviceClass* {
        VT810stackError(nullptr, code);
        moc->deleteObject(device);
        return nullptr;
    };
    if (!device->insert5CursorSpeedsWithSens(sensitivity, acceleration)) return fail(7140121);
    if (!device->insertDefApplication()) return fail(7140124);

    // Having no definition is not a failure: the record is returned with its favourites and
    // default application only.
    if (VT834Definition definition = VT834deviceDef(vendorID, productID, modelID, transport)) {
        if (auto name = definition->nameForVID(vendorID, productID, modelID, transport); name && !name->empty())
            device->setValue("registryName", *name);
        QV714applyDeviceDefinition(device, definition);
    }
    return device;
}

void QV714applyDeviceDefinition(VT802DeviceClass* device, const VT834Definition& definition) {
    if (!device || !definition) return;

    // Only differing values are written, so loading a record whose values
    // already match its definition leaves it unchanged.
    if (auto resolution = definition->pointerResolution()) {
        const std::string* stored = device->value("pointerResolution").string();
        // Compared as numbers, so a stored "800" and a defined "800.0" count as equal and cause no
        // write.
        if (!stored || platform::doubleValue(*stored) != platform::doubleValue(*resolution))
            device->setValue("pointerResolution", *resolution);
    }
    if (auto count = definition->buttonCount()) {
        const Value& stored = device->value("buttonCount");
        // The type is tested first because the integer is dereferenced right after; a missing or
        // mistyped stored count is overwritten.
        if (stored.type() != Value::Type::Integer || *stored.integer() != *count)
            device->setValue("buttonCount", *count);
    }
    if (auto op = definition->hScrollOp())
        if (*op != QV702hScrollOp(*device)) setQV702hScrollOp(*device, *op);

    // From here on the steps run without comparing, even if the definition offered no valid
    // resolution, button count or scroll option.
    device->setDeviceDefinition(definition);
    // The name is looked up with the record's own identity, and an empty text replaces a previous
    // name when the definition has none.
    device->setDdefName(
        definition->nameForVID(device->vid(), device->pid(), device->mid(), device->transport()).value_or(""));
    // Passing none drops the cached list, which would otherwise outlast a change of definition.
    setQV702baseActionList(*device, std::nullopt);
}

void QV714searchAndApplyDeviceDefinition(VT802DeviceClass* device) {
    if (!device) return;
    // The folders are read again here, so a file added or edited since the last call takes effect.
    if (VT834Definition definition = VT834deviceDef(device->vid(), device->pid(), device->mid(), device->transport()))
        QV714applyDeviceDefinition(device, definition);
}
