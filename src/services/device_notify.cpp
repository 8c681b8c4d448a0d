/*
 * Subscribes to arrivals and departures of pointing devices in the I/O registry, and answers
 * questions about a single registry entry: its ids, its location, the driver behind it, related
 * entries and whether it is supported. A notification carries no device data to the observer; it
 * only prompts the observer to read the iterators kept in the shared notify info. Searches for a
 * location, a driver or a related class look at the entry itself first, then its ancestors, then
 * its descendants. The support tests build on the identity queries, so a missing id shows up there
 * as 0.
 */
#include "services/device_notify.h"

#include <string_view>

#include "platform/hid/event_system.h"
#include "platform/platform.h"
#include "services/errors.h"
#include "services/receiver_query.h"
#include "services/service_notify.h"

using namespace platform;

namespace {

// Serves both as a filter and as an answer: identifiers starting with it are passed over, and the
// bare prefix is returned when no other driver turns up.
constexpr std::string_view kAppleBundlePrefix = "com.apple";
constexpr std::string_view kOwnDriverPrefix = "vantorel.driver.Quorvel";
constexpr uint32_t kLogitechVendorID = 0x046D;

// An absent property and a value that yields no integer both give none. The cast keeps the low 32
// bits, so a stored -1 comes out as 0xFFFFFFFF.
std::optional<uint32_t> asU32(const std::optional<Value>& v) {
    if (!v) return std::nullopt;
    auto n = v->integer();
    if (!n) return std::nullopt;
    return static_cast<uint32_t>(*n);
}

// The first non-zero location id of one entry, under either spelling.
std::optional<uint32_t> ownLocationID(IOObject entry) {
    for (const char* key : {"LocationID", "locationID"}) {
        auto v = asU32(registry().property(entry, key));
        // Zero counts as absent, so a zero under the first spelling still lets the second be
        // tried, and a search moves on to the next entry.
        if (v && *v != 0) return v;
    }
    return std::nullopt;
}

// Visits every entry of a walk (ancestors or descendants) until the visitor
// answers true; the visitor may keep the entry it stopped at (it then owns
// the reference). Answers the iterator's status.
template <class Visit>
IOReturn walk(IOObject entry, uint32_t options, Visit&& visit, bool* keptEntry = nullptr) {
    Registry& r = registry();
    IOObject it = 0;
    // Recursion is always added here; the caller's options only pick the direction,
    // kIORegistryIterateParents for up and 0 for down.
    const IOReturn s = r.createIterator(entry, options | kIORegistryIterateRecursively, &it);
    if (s != kIOReturnSuccess) return s;
    while (IOObject e = r.iteratorNext(it)) {
        if (visit(e)) {
            // Without keptEntry the matching entry is released before walk returns. A visitor that
            // stores the handle must therefore pass keptEntry, while one that only copies data out
            // of the entry need not.
            if (keptEntry)
                *keptEntry = true;
            else
                r.release(e);
            break;
        }
        r.release(e);
    }
    r.release(it);
    return kIOReturnSuccess;
}

// Walks the ancestors and, when no visit answered true, the descendants.
// False when a walk cannot start; its status and the site then go onto the
// error stack.
template <class Visit>
bool walkParentsThenChildren(IOObject entry, Visit&& visit, int64_t parentsSite, int64_t childrenSite,
                             bool* keptEntry = nullptr) {
    bool stopped = false;
    // walk answers only the iterator's status, which is success whether or not the visitor stopped
    // it, so the stop is recorded here.
    auto visitOnce = [&](IOObject e) { return stopped = visit(e); };
    if (IOReturn s = walk(entry, kIORegistryIterateParents, visitOnce, keptEntry); s != kIOReturnSuccess) {
        // The system status goes first and the site second, so the stack, read newest first, shows
        // the place before its cause.
        VT810stackError(nullptr, s);
        VT810stackError(nullptr, parentsSite);
        return false;
    }
    // Going on to the descendants after a hit would let a visitor overwrite its result, as the one
    // in VT822searchLocationID assigns on each visit.
    if (stopped) return true;
    if (IOReturn s = walk(entry, 0, visitOnce, keptEntry); s != kIOReturnSuccess) {
        VT810stackError(nullptr, s);
        VT810stackError(nullptr, childrenSite);
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- notifications

int32_t VT822installPointingNotify(VT822PointingObserver* observer, VT822NotifyInfoRef* holder) {
    if (!observer || !holder) return 8220029;
    Registry& r = registry();
    const NotificationPort port = r.createNotificationPort();
    if (!port) return 8220033;
    if (r.scheduleNotificationPort(port) != kIOReturnSuccess) {
        r.destroyNotificationPort(port);
        return 8220037;
    }
    // Takes the first iterator as an argument because the failure paths differ in it: it is 0 when
    // the first registration failed and there is nothing to release yet.
    auto cleanUp = [&](IOObject first) {
        if (first) r.release(first);
        r.unscheduleNotificationPort(port);
        r.destroyNotificationPort(port);
    };
    // Captures the holder's address, not the info, which does not exist until both iterators do.
    // The holder must therefore stay at its address while notifications can arrive; a callback
    // that finds it empty does nothing.
    auto callback = [holder](IOObject iterator) { VT822PointingNotify(holder, iterator); };
    const Dictionary matching = serviceMatching("IOHIPointing");
    IOObject first = 0, termination = 0;
    IOReturn s = r.addMatchingNotification(port, kIOFirstMatchNotification, matching, callback, &first);
    if (s != kIOReturnSuccess) {
        VT810stackError(nullptr, s);
        cleanUp(0);
        return 8220049;
    }
    s = r.addMatchingNotification(port, kIOTerminatedNotification, matching, callback, &termination);
    if (s != kIOReturnSuccess) {
        VT810stackError(nullptr, s);
        cleanUp(first);
        return 8220058;
    }
    VT822NotifyInfoRef info = VT822createNotifyInfo(observer, first, termination, port);
    if (!info) {
        // No info was made, so both iterator references still belong to this function.
        if (termination) r.release(termination);
        cleanUp(first);
        return 8220062;
    }
    *holder = info;
    // Draining both iterators arms them and reports what is already there.
    observer->pointingNotify();
    return 0;
}

// The iterator is ignored: arrival and departure lead to the same call, and the observer has to
// look into both iterators to tell them apart.
void VT822PointingNotify(VT822NotifyInfoRef* holder, IOObject) {
    if (holder && *holder && (*holder)->observer) (*holder)->observer->pointingNotify();
}

VT822NotifyInfoRef VT822createNotifyInfo(VT822PointingObserver* observer, IOObject firstMatch, IOObject termination,
                                         NotificationPort port) {
    if (!observer || !firstMatch || !termination || !port) return nullptr;
    // The struct has no destructor that releases handles, so dropping the last reference frees
    // only the memory. VT822removePointingNotify has to run to give back the iterators and the
    // port.
    return std::make_shared<VT822NotifyInfo>(VT822NotifyInfo{observer, firstMatch, termination, port});
}

// The handles are handed out without an extra retain, so the caller must not release them. With no
// info, each requested output becomes null or 0.
void VT822notifyInfo(const VT822NotifyInfoRef& info, VT822PointingObserver** observer, IOObject* firstMatch,
                     IOObject* termination, NotificationPort* port) {
    if (observer) *observer = info ? info->observer : nullptr;
    if (firstMatch) *firstMatch = info ? info->firstMatch : 0;
    if (termination) *termination = info ? info->termination : 0;
    if (port) *port = info ? info->port : 0;
}

void VT822removePointingNotify(const VT822NotifyInfoRef& info) {
    if (!info) return;
    Registry& r = registry();
    if (info->firstMatch) r.release(info->firstMatch);
    if (info->termination) r.release(info->termination);
    r.unscheduleNotificationPort(info->port);
    r.destroyNotificationPort(info->port);
    // The info is shared, so clearing the handles keeps other owners from seeing released ones.
    // The observer pointer stays set.
    info->firstMatch = info->termination = 0;
    info->port = 0;
}

// ---------------------------------------------------------------- identity

int32_t VT822registryDeviceID(IOObject entry, uint32_t* vendorID, uint32_t* productID,
                              std::optional<std::string>* transport, std::optional<uint32_t>* locationID) {
    if (vendorID) *vendorID = 0;
    if (productID) *productID = 0;
    if (transport) transport->reset();
    if (locationID) locationID->reset();
    if (!entry) return 8220676;
    Registry& r = registry();
    // Searches from the entry towards its ancestors. An id found nowhere becomes 0 while the
    // status stays 0, so callers must test for 0 themselves.
    const uint32_t up = kIORegistryIterateParents | kIORegistryIterateRecursively;
    if (vendorID) *vendorID = asU32(r.searchProperty(entry, "VendorID", up)).value_or(0);
    if (productID) *productID = asU32(r.searchProperty(entry, "ProductID", up)).value_or(0);
    if (transport)
        if (auto t = r.searchProperty(entry, "Transport", up); t && t->string()) *transport = *t->string();
    // The location has its own search because it accepts two spellings, skips zeros and also looks
    // below the entry.
    if (locationID) *locationID = VT822searchLocationID(entry);
    return 0;
}

std::optional<uint32_t> VT822searchLocationID(IOObject entry) {
    if (!entry) return std::nullopt;
    if (auto own = ownLocationID(entry)) return own;
    std::optional<uint32_t> found;
    auto visit = [&](IOObject e) {
        found = ownLocationID(e);
        return found.has_value();
    };
    // A walk that cannot start gives none, just like a location that was not found; only the
    // pushed codes tell the two apart.
    if (!walkParentsThenChildren(entry, visit, 8220516, 8220547)) return std::nullopt;
    return found;
}

int32_t VT822registryInfo(IOObject entry, uint32_t* vendorID, uint32_t* productID, uint32_t* modelID,
                          std::optional<std::string>* transport, std::optional<uint32_t>* locationID,
                          uint32_t* receiverIndex, std::shared_ptr<HidDevice>* hidDevice) {
    if (modelID) *modelID = 0;
    if (receiverIndex) *receiverIndex = 0;
    if (hidDevice) hidDevice->reset();
    // Locals are used because the vendor and location are needed below even when the caller did
    // not ask for them.
    uint32_t vendor = 0, product = 0;
    std::optional<uint32_t> location;
    int32_t s = VT822registryDeviceID(entry, &vendor, &product, transport, &location);
    if (vendorID) *vendorID = vendor;
    if (productID) *productID = product;
    if (locationID) *locationID = location;
    // For entry 0, status 8220676 is pushed, reads as "822.0676" on the stack, and the caller
    // receives 8220635.
    if (s != 0) return VT810failed(s, 8220635);
    // The receiver is queried only when one of its results is wanted; asking for the vendor id
    // alone never triggers it.
    if (vendor == kLogitechVendorID && (modelID || receiverIndex || hidDevice)) {
        uint32_t index = 0, wirelessProductID = 0;
        s = VT822registryLogitechID(location, &index, &wirelessProductID, hidDevice);
        if (s != 0) {
            // The query's own status goes up, so that an exclusive-access
            // answer reaches the device list's retry.
            VT810stackError(nullptr, s);
            VT810stackError(nullptr, 8220653);
            return s;
        }
        if (modelID) *modelID = wirelessProductID;
        if (receiverIndex) *receiverIndex = index;
    }
    return 0;
}

// An identifier with neither known prefix wins and ends the search. Given "com.apple.a",
// "vantorel.driver.Quorvel.b" and "org.example.c", the answer is "org.example.c"; without the last
// it is the bare own prefix, and with only the first it is "com.apple".
std::optional<std::string> VT822searchDriverID(IOObject entry) {
    if (!entry) return std::nullopt;
    Registry& r = registry();
    bool sawOwn = false;
    std::optional<std::string> other;
    auto examine = [&](IOObject e) {
        auto v = r.property(e, "CFBundleIdentifier");
        const std::string* id = v ? v->string() : nullptr;
        if (!id) return false;
        const std::string_view s = *id;
        if (s.starts_with(kOwnDriverPrefix)) {
            // Only remembered, not returned, since another driver may still be found further
            // along.
            sawOwn = true;
            return false;
        }
        if (s.starts_with(kAppleBundlePrefix)) return false;
        other = *id;
        return true;
    };
    // The registry iterators do not include the starting entry, so it is examined separately.
    if (examine(entry)) return other;
    if (!walkParentsThenChildren(entry, examine, 8220424, 8220453)) return std::nullopt;
    if (other) return other;
    // Reached when no foreign identifier was seen, which includes the case where no entry had an
    // identifier at all.
    return std::string(sawOwn ? kOwnDriverPrefix : kAppleBundlePrefix);
}

bool VT822isQuorvelDriver(IOObject entry) {
    // Compares exact class names, so unlike conformsTo it does not accept a subclass with another
    // name.
    auto cls = registry().className(entry);
    return cls && (*cls == "vantorel_driver_Quorvel" || *cls == "vantorel_driver_QuorvelPT");
}

// ---------------------------------------------------------------- related entries

IOObject VT822createParentRegistry(IOObject entry, const char* className) {
    if (!entry || !className) {
        VT810stackError(nullptr, 8220254);
        return 0;
    }
    Registry& r = registry();
    if (r.conformsTo(entry, className)) {
        // The caller releases whatever is returned, so the entry itself needs a reference of its
        // own here.
        if (IOReturn s = r.retain(entry); s != kIOReturnSuccess) {
            VT810stackError(nullptr, s);
            VT810stackError(nullptr, 8220260);
            return 0;
        }
        return entry;
    }
    IOObject found = 0;
    auto visit = [&](IOObject e) {
        if (!r.conformsTo(e, className)) return false;
        found = e;
        return true;
    };
    // The flag's value is never read; passing its address makes walk leave the reference to the
    // caller. If nothing matches, the answer is 0 and no code is pushed.
    bool kept = false;
    if (!walkParentsThenChildren(entry, visit, 8220266, 8220282, &kept)) return 0;
    return found;
}

IOObject VT822createEventServiceRegistry(IOObject entry) {
    Registry& r = registry();
    if (entry && r.conformsTo(entry, "IOHIDEventService")) {
        if (IOReturn s = r.retain(entry); s != kIOReturnSuccess) {
            VT810stackError(nullptr, s);
            VT810stackError(nullptr, 8220890);
            return 0;
        }
        return entry;
    }
    // The event service may lie on another branch below the same device, so the search climbs to
    // the device and then descends. For entry 0 this call pushes 8220254, and 8220896 follows.
    const IOObject device = VT822createParentRegistry(entry, "IOHIDDevice");
    if (!device) {
        VT810stackError(nullptr, 8220896);
        return 0;
    }
    IOObject found = 0;
    bool kept = false;
    const IOReturn s = walk(
        device, 0,
        [&](IOObject e) {
            if (!r.conformsTo(e, "IOHIDEventService")) return false;
            found = e;
            return true;
        },
        &kept);
    // Released before the status check, so success and failure both give the device reference
    // back.
    r.release(device);
    if (s != kIOReturnSuccess) {
        VT810stackError(nullptr, s);
        VT810stackError(nullptr, 8220900);
        return 0;
    }
    return found;
}

bool VT822isSetReortAvailable(HidDevice* device) {
    if (!device) return true;
    size_t length = 0;
    // Only the status matters, so no buffer is supplied; a failure other than
    // kIOReturnExclusiveAccess still answers true.
    return device->getReport(kIOHIDReportTypeInput, -1, nullptr, &length) != kIOReturnExclusiveAccess;
}

// ---------------------------------------------------------------- Apple devices

bool VT822isMagicMouse(uint32_t v, uint32_t p) {
    // Product 0x0269 counts under both vendor ids, 0x030D only under 0x05AC.
    return (v == 0x004C && p == 0x0269) || (v == 0x05AC && (p == 0x030D || p == 0x0269));
}

bool VT822isMagicTrackpad(uint32_t v, uint32_t p) {
    return (v == 0x004C && p == 0x0265) || (v == 0x05AC && (p == 0x030E || p == 0x0265));
}

bool VT822isAppleInternalTrackpad(uint32_t v, uint32_t p) {
    // 0x0265 and 0x0269 lie below the 0x0300 limit and are excluded by name, which keeps this
    // group apart from the other two. A product id of 0, as a missing one reads, falls inside the
    // range.
    return v == 0x05AC && p <= 0x0300 && p != 0x0265 && p != 0x0269;
}

bool VT822isAppleTrackpad(uint32_t v, uint32_t p) {
    return VT822isMagicTrackpad(v, p) || VT822isAppleInternalTrackpad(v, p);
}

bool VT822isAppleGestureDevice(uint32_t v, uint32_t p) {
    return VT822isMagicMouse(v, p) || VT822isMagicTrackpad(v, p) || VT822isAppleInternalTrackpad(v, p);
}

// ---------------------------------------------------------------- supported devices

bool VT822isSupportedPointingRegistry(IOObject entry) {
    Registry& r = registry();
    if (!entry || !r.conformsTo(entry, "IOHIPointing")) return false;
    uint32_t vendor = 0;
    std::optional<uint32_t> location;
    if (VT822registryDeviceID(entry, &vendor, nullptr, nullptr, &location) != 0) return false;
    // A vendor and a location are required before any shortcut below, even for the own driver.
    if (vendor == 0 || !location) return false;
    if (VT822isQuorvelDriver(entry)) return true;
    if (auto embedded = r.property(entry, "TrackpadEmbedded"); embedded && embedded->boolean().value_or(false))
        return true;
    // Without the parents flag this search goes down from the entry.
    auto pairs = r.searchProperty(entry, "DeviceUsagePairs", kIORegistryIterateRecursively);
    const Array* list = pairs ? pairs->array() : nullptr;
    if (!list) return false;
    for (const Value& pair : *list) {
        const Dictionary* d = pair.dictionary();
        if (!d) continue;
        auto page = integerAt(*d, "DeviceUsagePage");
        auto usage = integerAt(*d, "DeviceUsage");
        // In the HID usage tables page 1 is generic desktop, where usage 1 is a pointer and 2 a
        // mouse. A pair (1, 6), a keyboard, is passed over, and one matching pair is enough.
        if (page && usage && *page == 1 && (*usage == 1 || *usage == 2)) return true;
    }
    return false;
}

bool QV722isSupportedPointingRegistry(IOObject entry) {
    // Must come before the general test, which would accept the own driver.
    if (VT822isQuorvelDriver(entry)) return false;
    uint32_t vendor = 0, product = 0;
    if (VT822registryDeviceID(entry, &vendor, &product, nullptr, nullptr) != 0) return false;
    if (VT822isAppleGestureDevice(vendor, product)) return false;
    return VT822isSupportedPointingRegistry(entry);
}

bool QV722isSupportedServiceClient(ServiceClient* client) {
    if (!client) return false;
    const uint32_t vendor = asU32(client->copyProperty("VendorID")).value_or(0);
    const uint32_t product = asU32(client->copyProperty("ProductID")).value_or(0);
    // Ids missing from the client read as 0; the pair (0, 0) matches no gesture device, so the
    // decision then rests with VT852isSupportedServiceClient.
    if (VT822isAppleGestureDevice(vendor, product)) return false;
    return VT852isSupportedServiceClient(client);
}
