/*
 * Holds the settings of one pointing device in a store object and ties them to the hardware seen
 * while the process runs. Settings come either from registry facts or from a device dictionary,
 * and can be written back out as a dictionary with its applications and cursor speeds nested
 * inside. Registry entries and service clients arrive separately, but both feed the same update,
 * which fixes the location id, the driver id and, for some drivers, the stored resolution. When
 * the last entry or the last client goes, all of that live state is cleared, while the stored
 * settings remain. An applied definition should be set before hardware is attached if its
 * resolution is to keep the registry's from being stored. The free functions at the end read,
 * check and edit the same dictionaries without needing a store object.
 */
#include "settings/device.h"

#include <algorithm>

#include "platform/foundation/bundle.h"
#include "platform/foundation/text.h"
#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "services/device_notify.h"
#include "services/errors.h"
#include "services/service_notify.h"
#include "services/utilities.h"
#include "settings/action.h"
#include "settings/content_checks.h"
#include "settings/cursor_speed.h"
#include "settings/definitions.h"
#include "settings/device_settings.h"
#include "settings/dictionaries.h"
#include "settings/setting_files.h"
#include "settings/store.h"

using platform::Dictionary;
using platform::IOObject;
using platform::Value;

namespace {

// The pointer is handed out by reference so that the class initialiser can assign through it. The
// bundle is not owned here and must outlive its use.
const platform::Bundle*& classBundle() {
    static const platform::Bundle* bundle = nullptr;
    return bundle;
}

// A missing property and one of another type both become an empty string, which initWithVID takes
// as the signal to try the next property name.
std::string stringProperty(const std::optional<Value>& v) {
    if (!v) return std::string();
    const std::string* s = v->string();
    return s ? *s : std::string();
}

// The registry holds the resolution as 16.16 fixed point, so 26214400 / 65536 gives 400. Zero and
// negative numbers count as absent, which lets the caller go on to its next source.
std::optional<double> fixedResolution(const std::optional<Value>& v) {
    if (!v) return std::nullopt;
    auto i = v->integer();
    if (!i || *i <= 0) return std::nullopt;
    return static_cast<double>(*i) / 65536.0;
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool hasPrefix(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

Value now() { return Value(platform::Date{platform::clock().absoluteTime()}); }

}  // namespace

// The registry is asked for only when entries are held and one is installed, so an object without
// links can be destroyed after the platform has gone.
VT802DeviceClass::~VT802DeviceClass() {
    // Held registry entries are released with the object.
    if (!registryList_.empty() && platform::installed().registry)
        for (IOObject e : registryList_) platform::registry().release(e);
}

void VT802DeviceClass::initClassVariablesWithController(const platform::Bundle* bundle) { classBundle() = bundle; }

// Falls back to the platform's main bundle until a controller has supplied one. The result can
// still be null, so callers test it.
const platform::Bundle* VT802DeviceClass::VT802mainBundle() {
    return classBundle() ? classBundle() : platform::mainBundle();
}

// Runs when the object wakes from an insert or a fetch, because links to hardware are not stored.
// Unlike clearDriverInfo it also drops the applied definition and its name.
void VT802DeviceClass::resetLinks() {
    registryList_.clear();
    clientList_.clear();
    locationID_.reset();
    driverManufacture_.clear();
    deviceDefinition_.reset();
    ddefName_.clear();
}

// --- creation and import

VT802DeviceClass* VT802DeviceClass::initWithVID(uint32_t vendorID, uint32_t productID, uint32_t modelID,
                                                const std::string& transport, IOObject registry) {
    // Checked before the first setValue, so a refused call leaves the object's settings as they
    // were.
    if (vendorID == 0 || transport.empty() || registry == 0) {
        VT810stackError(nullptr, 8020136);
        return nullptr;
    }
    setValue("vid", vendorID);
    setValue("pid", productID);
    setValue("mid", modelID);
    setValue("transport", transport);

    std::string name;
    if (VT822isAppleInternalTrackpad(vendorID, productID)) {
        const platform::Bundle* b = VT802mainBundle();
        std::string format = b ? b->localizedString("Trackpad: %@", "qvdr") : std::string("Trackpad: %@");
        std::string model = VT812GetModelName().value_or("");
        auto at = format.find("%@");
        // Only the first placeholder is replaced. A translation without one is used as it stands,
        // and the model name is then left out.
        name = at == std::string::npos ? format : format.replace(at, 2, model);
    } else {
        auto& r = platform::registry();
        // The product name may sit on an ancestor of the given entry, so the search climbs through
        // the parents.
        const uint32_t up = platform::kIORegistryIterateParents | platform::kIORegistryIterateRecursively;
        if (transport == "USB") name = stringProperty(r.searchProperty(registry, "USB Product Name", up));
        if (name.empty()) name = stringProperty(r.searchProperty(registry, "Product", up));
        // This product name is shared by different receivers, so the ids are added to tell them
        // apart: product 0x1A and model 0x2 give "USB Receiver (PID:001A MID:0002)".
        if (name == "USB Receiver") name = platform::formatC("USB Receiver (PID:%04X MID:%04X)", productID, modelID);
    }
    if (!name.empty()) setValue("registryName", name);
    // Resolution and scale are stored as text, the form the dictionary readers below expect. With
    // no usable registry value the search returns 400.
    setValue("pointerResolution", platform::formatG(searchPointerResolution(registry)));
    setValue("viewScaleX", "3.0");
    removeAllApplications();
    removeAllCursorSpeeds();
    return this;
}

void VT802DeviceClass::initWithDevDic(const Dictionary& devDic) {
    VT812setDictionaryToManagedObject(devDic, *this);
    initRelationshipsWithDevDic(devDic);
}

// Differs from initWithDevDic only in the excluded keys: the device keeps its own identity, names
// and resolution and takes over the other settings.
void VT802DeviceClass::importFromDevDic(const Dictionary& devDic) {
    VT812setDictionaryToManagedObject(devDic, *this, excludeDeviceKeysForImport());
    initRelationshipsWithDevDic(devDic);
}

const std::set<std::string>& VT802DeviceClass::excludeDeviceKeysForImport() {
    static const std::set<std::string> keys = {
        "vid", "pid", "mid", "transport", "registryName", "pointerResolution", "name", "cursorSpeedDate"};
    return keys;
}

// Replaces both lists and does not merge them: a dictionary without "applications" leaves the
// device with none. Array items that are not dictionaries are skipped.
void VT802DeviceClass::initRelationshipsWithDevDic(const Dictionary& devDic) {
    removeAllApplications();
    if (const platform::Array* apps = VT802::applications(devDic))
        for (const Value& a : *apps)
            if (const Dictionary* d = a.dictionary()) insertApplicationWithObject(*d);
    removeAllCursorSpeeds();
    if (const platform::Array* speeds = VT802::cursorSpeeds(devDic))
        for (const Value& s : *speeds)
            if (const Dictionary* d = s.dictionary()) insertCursorSpeedWithCSDic(*d);
    // Stamped once after all the speeds are in, and it overrides any date that came with the
    // dictionary.
    setValue("cursorSpeedDate", now());
}

void VT802DeviceClass::removeAllApplications() {
    // Works on its own copy of the list, since each pass takes an object out of the relationship.
    std::vector<platform::store::Object*> list = objects("applications");
    for (platform::store::Object* a : list) {
        // The object leaves the relationship before it is deleted. Without a context it is only
        // unlinked.
        removeObject("applications", a);
        if (context()) context()->deleteObject(a);
    }
}

void VT802DeviceClass::removeAllCursorSpeeds() {
    std::vector<platform::store::Object*> list = objects("cursorSpeeds");
    for (platform::store::Object* c : list) {
        removeObject("cursorSpeeds", c);
        if (context()) context()->deleteObject(c);
    }
}

// The nested lists are set through the helpers, so an empty list leaves no key in the result.
Dictionary VT802DeviceClass::devDic() const {
    Dictionary out = VT812managedObjectToDictionary(*this);
    VT802::setApplications(out, VT813appDicsFromApplications(applications()));
    VT802::setCursorSpeeds(out, VT813csDicsFromCursorSpeeds(cursorSpeeds()));
    return out;
}

// --- hardware links

int VT802DeviceClass::addRegistry(IOObject entry) {
    if (entry == 0) return 8020443;
    // An entry already held counts as success and is not retained again, which keeps one retain
    // for each item in the list.
    if (containsRegistry(entry)) return 0;
    auto& r = platform::registry();
    if (platform::IOReturn s = r.retain(entry); s != platform::kIOReturnSuccess) return VT810failed(s, 8020451);
    registryList_.push_back(entry);
    if (int s = updateDriverInfoWithRegistry(entry)) return VT810failed(s, 8020458);
    return 0;
}

void VT802DeviceClass::removeRegistry(IOObject entry) {
    IOObject held = containsRegistry(entry);
    if (!held) return;
    // Looks for the held handle and not the argument, because two different handles can denote the
    // same registry object. The held one carries the retain, so it is also the one released.
    registryList_.erase(std::find(registryList_.begin(), registryList_.end(), held));
    platform::registry().release(held);
    // Losing the last entry drops the clients too, since clearDriverInfo empties both lists.
    if (registryList_.empty()) clearDriverInfo();
}

void VT802DeviceClass::removeAllRegistries() {
    while (!registryList_.empty()) removeRegistry(registryList_.front());
}

// Handles are compared by value first and then by the registry, so a fresh handle to a known
// object is still recognised.
IOObject VT802DeviceClass::containsRegistry(IOObject entry) const {
    if (entry == 0 || registryList_.empty()) return 0;
    auto& r = platform::registry();
    for (IOObject held : registryList_)
        if (held == entry || r.isEqualTo(held, entry)) return held;
    return 0;
}

int VT802DeviceClass::addClient(const std::shared_ptr<platform::ServiceClient>& client) {
    if (!client) return 8020528;
    if (containsClient(client.get())) return 0;
    clientList_.push_back(client);
    IOObject entry = 0;
    if (int32_t s = VT852createRegistryAndReturnError(client.get(), &entry); s != 0 || entry == 0) {
        return VT810failed(s, 8020541);
    }
    int s = updateDriverInfoWithRegistry(entry);
    // The entry made for the client is needed only for the update. It is released before the
    // status is tested, so both outcomes free it.
    platform::registry().release(entry);
    if (s) return VT810failed(s, 8020544);
    return 0;
}

void VT802DeviceClass::removeClient(const platform::ServiceClient* client) {
    auto it = std::find_if(clientList_.begin(), clientList_.end(), [&](const auto& c) { return c.get() == client; });
    if (it == clientList_.end()) return;
    clientList_.erase(it);
    if (clientList_.empty()) clearDriverInfo();
}

void VT802DeviceClass::removeAllClients() {
    while (!clientList_.empty()) removeClient(clientList_.front().get());
}

bool VT802DeviceClass::containsClient(const platform::ServiceClient* client) const {
    return client &&
           std::any_of(clientList_.begin(), clientList_.end(), [&](const auto& c) { return c.get() == client; });
}

int VT802DeviceClass::updateDriverInfoWithRegistry(IOObject entry) {
    if (entry == 0) return 8020382;
    // The first location found stays until the links are cleared; later entries do not move it.
    if (!locationID_) locationID_ = VT822searchLocationID(entry);
    // The driver id follows a ranking: any other vendor's id replaces whatever is there, the own
    // driver replaces nothing or an Apple id, and an Apple id only fills a gap. Entries seen as
    // Apple, own, Apple therefore end with the own driver's id.
    if (auto id = VT822searchDriverID(entry); id && !id->empty()) {
        const bool apple = hasPrefix(*id, "com.apple");
        const bool own = hasPrefix(*id, "vantorel.driver.Quorvel");
        if (apple) {
            if (driverManufacture_.empty()) driverManufacture_ = *id;
        } else if (own) {
            if (driverManufacture_.empty() || hasPrefix(driverManufacture_, "com.apple")) driverManufacture_ = *id;
        } else {
            driverManufacture_ = *id;
        }
    }
    // An empty driver id counts as other too, so an entry that reveals no driver leaves the stored
    // resolution alone.
    if (isOtherDriver()) return 0;
    if (platform::registry().className(entry).value_or("") != "vantorel_driver_QuorvelPT") {
        // A definition's resolution wins over the registry's; an equal value
        // is not written, so attaching hardware makes no store change.
        if (!deviceDefinition_ || !deviceDefinition_->pointerResolution()) {
            std::string text = platform::formatG(searchPointerResolution(entry));
            // The comparison is between texts in the same format: a stored "400" and a found 400
            // lead to no write.
            const std::string* stored = value("pointerResolution").string();
            if (!stored || *stored != text) setValue("pointerResolution", text);
        }
    }
    return 0;
}

// The entries must be released before the list is emptied, as it holds the only handles to them.
// The definition and its name stay, since they do not depend on the links.
void VT802DeviceClass::clearDriverInfo() {
    if (!registryList_.empty()) {
        auto& r = platform::registry();
        for (IOObject e : registryList_) r.release(e);
    }
    registryList_.clear();
    clientList_.clear();
    locationID_.reset();
    driverManufacture_.clear();
}

// Tries the entry's own property first, then the event services at the same location, and settles
// for 400 when neither gives a positive value.
double VT802DeviceClass::searchPointerResolution(IOObject entry) {
    if (entry == 0) return 400;
    auto& r = platform::registry();
    if (auto own = fixedResolution(r.property(entry, "HIDPointerResolution"))) return *own;
    auto location = r.property(entry, "LocationID");
    if (!location || !location->integer()) return 400;
    Dictionary matching = platform::serviceMatching("IOHIDEventService");
    matching["LocationID"] = *location;
    IOObject it = 0;
    if (r.getMatchingServices(matching, &it) != platform::kIOReturnSuccess || it == 0) return 400;
    double result = 400;
    bool found = false;
    // The loop runs on after a match because each service the iterator hands out has to be
    // released. The first usable value wins.
    while (IOObject service = r.iteratorNext(it)) {
        if (!found)
            if (auto res = fixedResolution(r.property(service, "HIDPointerResolution"))) {
                result = *res;
                found = true;
            }
        r.release(service);
    }
    r.release(it);
    return result;
}

// --- identity

std::string VT802DeviceClass::indexWithVID(uint32_t vendorID, uint32_t productID, uint32_t modelID,
                                           std::string_view transport) {
    // The ids are lower-case hex without padding: 1, 0x2A, 0 and "USB" give "1-2a-0-USB". Changing
    // the format would break matching against indexes built earlier.
    return platform::formatC("%x-%x-%x-", vendorID, productID, modelID) + std::string(transport);
}

std::string VT802DeviceClass::index() const { return indexWithVID(vid(), pid(), mid(), transport()); }

// A missing id reads as 0, here and in the two methods below.
uint32_t VT802DeviceClass::vid() const { return static_cast<uint32_t>(value("vid").integer().value_or(0)); }
uint32_t VT802DeviceClass::pid() const { return static_cast<uint32_t>(value("pid").integer().value_or(0)); }
uint32_t VT802DeviceClass::mid() const { return static_cast<uint32_t>(value("mid").integer().value_or(0)); }

std::string VT802DeviceClass::transport() const {
    const std::string* s = value("transport").string();
    return s ? *s : std::string();
}

// --- names

std::string VT802DeviceClass::displayName() const {
    auto text = [&](const char* key) {
        const std::string* s = value(key).string();
        return s ? *s : std::string();
    };
    std::string name = text("name"), registryName = text("registryName"), definition = ddefName();
    // A name equal to the registry's is taken as not chosen by the user, so a definition's name
    // goes before it. With name and registryName both "Mouse" and the definition "Pro Mouse", the
    // result is "Pro Mouse".
    if (!definition.empty() && name == registryName) name.clear();
    if (!name.empty()) return name;
    if (!definition.empty()) return definition;
    if (!registryName.empty()) return registryName;
    return "Device";
}

void VT802DeviceClass::setDisplayName(std::string_view text) {
    if (!text.empty()) {
        setValue("name", std::string(text));
        return;
    }
    // An empty text resets the name. Storing the registry name here lets the name of a definition
    // applied later show through in displayName.
    if (!ddefName().empty())
        setValue("name", ddefName());
    else
        setValue("name", value("registryName"));
}

// --- drivers and Apple devices

bool VT802DeviceClass::isAppleDriver() const { return hasPrefix(driverManufacture_, "com.apple"); }
bool VT802DeviceClass::isQuorvelDriver() const { return hasPrefix(driverManufacture_, "vantorel.driver.Quorvel"); }
// Also true while no driver id is known, because an empty string has neither prefix.
bool VT802DeviceClass::isOtherDriver() const { return !isAppleDriver() && !isQuorvelDriver(); }
bool VT802DeviceClass::isAppleInternalTrackpad() const { return VT822isAppleInternalTrackpad(vid(), pid()); }
bool VT802DeviceClass::isAppleTrackpad() const { return VT822isAppleTrackpad(vid(), pid()); }
bool VT802DeviceClass::isAppleGestureDevice() const { return VT822isAppleGestureDevice(vid(), pid()); }

// --- settings

const Value* VT802DeviceClass::deviceDefinitionValueForKey(std::string_view key) const {
    return deviceDefinition_ ? deviceDefinition_->objectForKey(key) : nullptr;
}

const Value* VT802DeviceClass::expansionDataForKey(std::string_view key) const {
    return value("expansionData").find(key);
}

void VT802DeviceClass::setExpansionData(const Value& v, const std::string& key) {
    setStoredDictionaryEntry(*this, "expansionData", key, v);
}

VT803AppClass* VT802DeviceClass::insertApplicationWithObject(const VT803AppObject& object) {
    VT803AppClass* app = VT814insertApplication(context());
    if (!app) return nullptr;
    // Joined first, so the actions made by the initialiser know their device.
    addObject("applications", app);
    // A failed initialiser is undone by unlinking and then deleting, so no half-made application
    // stays on the device.
    if (!app->initWithObject(object)) {
        removeObject("applications", app);
        context()->deleteObject(app);
        return nullptr;
    }
    return app;
}

std::vector<VT803AppClass*> VT802DeviceClass::applications() const {
    std::vector<VT803AppClass*> out;
    for (platform::store::Object* o : objects("applications"))
        if (auto* a = dynamic_cast<VT803AppClass*>(o)) out.push_back(a);
    return out;
}

VT803AppClass* VT802DeviceClass::defApplication() const {
    for (VT803AppClass* a : applications())
        if (a->isDefault()) return a;
    return nullptr;
}

VT803AppClass* VT802DeviceClass::insertDefApplication() {
    // Checking first makes repeated calls return the same default application.
    if (VT803AppClass* a = defApplication()) return a;
    return insertApplicationWithObject(std::monostate{});
}

VT802DeviceClass* VT802DeviceClass::insert5CursorSpeedsWithSens(double sensitivity, double acceleration) {
    // Existing favourites are left untouched, and the date is not stamped in that case.
    if (!objects("cursorSpeeds").empty()) return this;
    for (int i = 0; i < 5; ++i) {
        VT805CursorSpeedClass* cs = context() ? VT814insertCursorSpeed(context()) : nullptr;
        if (!cs) {
            VT810stackError(nullptr, 8020789);
            return nullptr;
        }
        cs->initWithIndex(i, sensitivity, acceleration);
        addObject("cursorSpeeds", cs);
    }
    // With no index stored, selectedCursorSpeed reads 0 and so picks the first of the favourites
    // made above.
    setValue("cursorSpeedSelectedIndex", Value());
    setValue("cursorSpeedDate", now());
    return this;
}

// Does not stamp cursorSpeedDate; initRelationshipsWithDevDic does that once after its loop.
VT802DeviceClass* VT802DeviceClass::insertCursorSpeedWithCSDic(const Dictionary& csDic) {
    VT805CursorSpeedClass* cs = context() ? VT814insertCursorSpeed(context()) : nullptr;
    if (!cs) {
        VT810stackError(nullptr, 8020806);
        return nullptr;
    }
    cs->initWithCSDic(csDic);
    addObject("cursorSpeeds", cs);
    return this;
}

std::vector<VT805CursorSpeedClass*> VT802DeviceClass::cursorSpeeds() const {
    std::vector<VT805CursorSpeedClass*> out;
    for (platform::store::Object* o : objects("cursorSpeeds"))
        if (auto* c = dynamic_cast<VT805CursorSpeedClass*>(o)) out.push_back(c);
    // The stable sort keeps favourites with equal indexes in the order the store gave them.
    std::stable_sort(out.begin(), out.end(), [](const VT805CursorSpeedClass* a, const VT805CursorSpeedClass* b) {
        return a->indexValue() < b->indexValue();
    });
    return out;
}

VT805CursorSpeedClass* VT802DeviceClass::selectedCursorSpeed() const {
    const int64_t selected = value("cursorSpeedSelectedIndex").integer().value_or(0);
    // A favourite without an index matches nothing, not even a selection of 0, because an empty
    // optional never equals a number.
    for (VT805CursorSpeedClass* c : cursorSpeeds())
        if (c->value("index").integer() == selected) return c;
    return nullptr;
}

void VT802DeviceClass::updateCursorSpeedDate() {
    // Must run while the changes are still pending, since it decides from the changed keys. The
    // date is not among the keys tested, so a stamp does not by itself cause another.
    std::set<std::string> keys = changedKeys();
    bool pending = keys.count("cursorSpeedSelectedIndex") || keys.count("cursorSpeedDisabled");
    for (VT805CursorSpeedClass* c : cursorSpeeds()) {
        if (pending) break;
        std::set<std::string> k = c->changedKeys();
        pending = k.count("sensitivity") || k.count("trackingSpeed") || k.count("disableAccl");
    }
    if (pending) setPrimitiveValue("cursorSpeedDate", now());
}

namespace VT802 {

namespace {
uint32_t unsignedAt(const Dictionary& d, const char* key) {
    auto v = platform::integerAt(d, key);
    return v ? static_cast<uint32_t>(*v) : 0;
}
// These numbers are kept as text. A missing key or a value that is not a string gives 0, which
// deviceValidate then rejects.
double textAt(const Dictionary& d, const char* key) {
    const std::string* s = platform::stringAt(d, key);
    return s ? platform::doubleValue(*s) : 0.0;
}
}  // namespace

uint32_t vid(const Dictionary& d) { return unsignedAt(d, "vid"); }
uint32_t pid(const Dictionary& d) { return unsignedAt(d, "pid"); }
uint32_t mid(const Dictionary& d) { return unsignedAt(d, "mid"); }

std::string transport(const Dictionary& d) {
    const std::string* s = platform::stringAt(d, "transport");
    return s ? *s : std::string();
}

// An empty name is treated like a missing one. No definition is consulted, so the result can
// differ from displayName for the same device.
std::string deviceName(const Dictionary& d) {
    if (const std::string* n = platform::stringAt(d, "name"); n && !n->empty()) return *n;
    if (const std::string* n = platform::stringAt(d, "registryName"); n && !n->empty()) return *n;
    return "Device";
}

double pointerResolution(const Dictionary& d) { return textAt(d, "pointerResolution"); }
double viewScaleX(const Dictionary& d) { return textAt(d, "viewScaleX"); }
double viewScaleY(const Dictionary& d) { return textAt(d, "viewScaleY"); }
int64_t buttonCount(const Dictionary& d) { return platform::integerAt(d, "buttonCount").value_or(0); }
const platform::Array* applications(const Dictionary& d) { return platform::arrayAt(d, "applications"); }
const platform::Array* cursorSpeeds(const Dictionary& d) { return platform::arrayAt(d, "cursorSpeeds"); }

// Uses the same format as index(), so a dictionary can be matched with a stored device through
// isEqualToIndex.
std::string deviceIndex(const Dictionary& d) {
    return VT802DeviceClass::indexWithVID(vid(d), pid(d), mid(d), transport(d));
}

bool deviceValidate(const Dictionary& d) {
    // Product and model may be 0; only the vendor and the transport are required.
    if (vid(d) == 0 || transport(d).empty()) return false;
    // Written as a negated comparison so that a NaN fails as well.
    if (!(pointerResolution(d) > 0)) return false;
    const int64_t buttons = buttonCount(d);
    // A missing count reads as 0 and falls below the range.
    if (buttons < 1 || buttons > 32) return false;
    if (!(viewScaleX(d) > 0) || !(viewScaleY(d) > 0)) return false;
    const platform::Array* apps = applications(d);
    // Both arrays must be present. As setApplications erases the key for an empty list, a device
    // exported without applications does not pass.
    if (!apps || !VT813validateAppDics(*apps, true)) return false;
    const platform::Array* speeds = cursorSpeeds(d);
    return speeds && VT813validateCSDics(*speeds);
}

// Having no applications is expressed by the absent key, which applications() then reports as a
// null pointer. The list is taken by value so that it can be moved in.
void setApplications(Dictionary& d, platform::Array list) {
    if (list.empty())
        d.erase("applications");
    else
        d["applications"] = std::move(list);
}

// Follows the same rule as setApplications, so readers must expect a null pointer for a device
// without favourites.
void setCursorSpeeds(Dictionary& d, platform::Array list) {
    if (list.empty())
        d.erase("cursorSpeeds");
    else
        d["cursorSpeeds"] = std::move(list);
}

}  // namespace VT802

std::vector<std::string> VT802DeviceClass::keysAffecting(std::string_view key) const {
    // The pane's lists show the displayed name, which follows the user's name.
    if (key == "displayName") return {"name"};
    return QV702keysAffecting(key);
}
