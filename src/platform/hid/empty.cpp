/*
 * Provides a registry, an event system and a HID system that work without any device. The registry
 * hands out numbered handles, either empty iterators or references to the platform expert, and
 * counts references to them until the last release. Event system clients offer no services and
 * keep properties of their own, while the HID system keeps accelerations in fixed point, seeded
 * from a table of defaults. Each object with changing state guards it with its own mutex. The host
 * bundle owns one of each and puts their addresses into a platform.
 */
#include "platform/hid/empty.h"

#include "platform/foundation/fixed.h"
#include "platform/platform.h"
#include "platform/system/facts.h"

namespace platform {

// --- Registry: no device entries, only the platform expert with the machine's
// serial; iterators and ports behave as handles do.

namespace {
constexpr char kExpertClass[] = "IOPlatformExpertDevice";
}

// Takes the mutex itself, which is not recursive, so callers must not hold it.
bool EmptyRegistry::isExpert(IOObject object) {
    std::lock_guard lock(mutex_);
    return experts_.count(object) != 0;
}

// Iterators and expert handles draw their numbers from one counter, so a handle is in at most one
// of the two maps. Zero and released handles are in neither and fail.
IOReturn EmptyRegistry::retain(IOObject object) {
    std::lock_guard lock(mutex_);
    for (auto* handles : {&iterators_, &experts_})
        if (auto it = handles->find(object); it != handles->end()) {
            ++it->second;
            return kIOReturnSuccess;
        }
    return kIOReturnBadArgument;
}

IOReturn EmptyRegistry::release(IOObject object) {
    std::lock_guard lock(mutex_);
    for (auto* handles : {&iterators_, &experts_})
        if (auto it = handles->find(object); it != handles->end()) {
            // Handles start with one reference. After one retain the second release erases the
            // entry, and a third reports a bad argument.
            if (--it->second == 0) handles->erase(it);
            return kIOReturnSuccess;
        }
    return kIOReturnBadArgument;
}

// Every handle of the platform expert denotes the same entry.
bool EmptyRegistry::isEqualTo(IOObject a, IOObject b) {
    // Equal nonzero handles pass without a lookup, even if they were not handed out here; zero
    // equals nothing, itself included.
    if (a != 0 && a == b) return true;
    return isExpert(a) && isExpert(b);
}
// Iterators and unknown handles conform to no class, since the handle must be a live expert.
bool EmptyRegistry::conformsTo(IOObject object, std::string_view className) {
    return isExpert(object) &&
           (className == kExpertClass || className == "IOService" || className == "IORegistryEntry");
}
std::optional<std::string> EmptyRegistry::className(IOObject object) {
    std::lock_guard lock(mutex_);
    if (iterators_.count(object)) return std::string("IOIterator");
    if (experts_.count(object)) return std::string(kExpertClass);
    return std::nullopt;
}
IOReturn EmptyRegistry::entryID(IOObject, uint64_t* id) {
    // The output is cleared even though the call fails, so a caller that skips the result reads 0.
    if (id) *id = 0;
    return kIOReturnBadArgument;
}
std::optional<Value> EmptyRegistry::property(IOObject object, std::string_view key) {
    // The facts slot is tested before facts() is used. The lock is already released by the time
    // the serial is fetched.
    if (key != "IOPlatformSerialNumber" || !isExpert(object) || !installed().facts) return std::nullopt;
    if (auto serial = facts().serialNumber()) return Value(*serial);
    return std::nullopt;
}
// The options make no difference, because there are no parent or child entries to search.
std::optional<Value> EmptyRegistry::searchProperty(IOObject object, std::string_view key, uint32_t) {
    return property(object, key);
}
IOReturn EmptyRegistry::properties(IOObject, Dictionary*) { return kIOReturnBadArgument; }
IOReturn EmptyRegistry::setProperty(IOObject, std::string_view, const Value&) { return kIOReturnBadArgument; }
IOReturn EmptyRegistry::parentEntry(IOObject, IOObject* parent) {
    if (parent) *parent = 0;
    return kIOReturnBadArgument;
}
IOReturn EmptyRegistry::createIterator(IOObject, uint32_t, IOObject* iterator) {
    if (iterator) *iterator = 0;
    return kIOReturnBadArgument;
}
// Zero is the end of an iteration, so a loop over any iterator stops at once.
IOObject EmptyRegistry::iteratorNext(IOObject) { return 0; }
void EmptyRegistry::iteratorReset(IOObject) {}
// An iterator stays valid until its last reference is released; expert handles do not count as
// iterators.
bool EmptyRegistry::iteratorIsValid(IOObject object) {
    std::lock_guard lock(mutex_);
    return iterators_.count(object) != 0;
}
IOObject EmptyRegistry::getMatchingService(const Dictionary& matching) {
    auto it = matching.find(kIOProviderClassKey);
    const std::string* cls = it == matching.end() ? nullptr : it->second.string();
    // The class must be the sole criterion: a second key gives 0 even when the class is right.
    if (!cls || *cls != kExpertClass || matching.size() != 1) return 0;
    std::lock_guard lock(mutex_);
    // Each call makes a new handle with one reference, which the caller has to release. Numbers
    // run 0x1003, 0x1007, 0x100B and are not handed back after a release.
    IOObject handle = nextObject_;
    nextObject_ += 4;
    experts_[handle] = 1;
    return handle;
}
// Succeeds with an empty iterator whatever the criteria are. The caller owns its one reference and
// must release it although there is nothing to read.
IOReturn EmptyRegistry::getMatchingServices(const Dictionary&, IOObject* iterator) {
    if (!iterator) return kIOReturnBadArgument;
    std::lock_guard lock(mutex_);
    *iterator = nextObject_;
    nextObject_ += 4;
    iterators_[*iterator] = 1;
    return kIOReturnSuccess;
}
NotificationPort EmptyRegistry::createNotificationPort() {
    std::lock_guard lock(mutex_);
    // Ports count up from 1, which leaves 0 as the invalid port that the calls below reject. No
    // record is kept, so destroying one has nothing to undo.
    return nextPort_++;
}
IOReturn EmptyRegistry::scheduleNotificationPort(NotificationPort port) {
    return port ? kIOReturnSuccess : kIOReturnBadArgument;
}
void EmptyRegistry::unscheduleNotificationPort(NotificationPort) {}
void EmptyRegistry::destroyNotificationPort(NotificationPort) {}
IOReturn EmptyRegistry::addMatchingNotification(NotificationPort port, std::string_view, const Dictionary& m,
                                                ServiceNotification, IOObject* iterator) {
    if (!port) return kIOReturnBadArgument;
    // The callback is dropped, as no service will appear. The lock is taken inside the called
    // method, so it must not be held here.
    return getMatchingServices(m, iterator);
}
std::shared_ptr<HidDevice> EmptyRegistry::createHidDevice(IOObject) { return nullptr; }
std::shared_ptr<UsbDevice> EmptyRegistry::createUsbDevice(IOObject) { return nullptr; }

// --- Event system.

namespace {

// Properties belong to one client: a value set here is not seen through another client. Property
// callbacks are not stored, so setting a value notifies nobody.
class EmptyClient final : public EventSystemClient {
public:
    void setMatching(const Array&) override {}
    void scheduleWithRunLoop() override {}
    void unscheduleFromRunLoop() override {}
    void registerDeviceMatchingCallback(ServiceCallback) override {}
    void unregisterDeviceMatchingCallback() override {}
    std::vector<ServiceClientRef> copyServices() override { return {}; }
    std::optional<Value> copyProperty(std::string_view key) override {
        std::lock_guard lock(mutex_);
        auto it = properties_.find(key);
        if (it == properties_.end()) return std::nullopt;
        // Hands out a copy made under the lock, so a later set cannot change what the caller
        // holds.
        return it->second;
    }
    bool setProperty(std::string_view key, const Value& value) override {
        std::lock_guard lock(mutex_);
        properties_[std::string(key)] = value;
        return true;
    }
    void registerPropertyChangedCallback(std::string_view, PropertyChangedCallback) override {}
    void unregisterPropertyChangedCallback(std::string_view) override {}

private:
    std::mutex mutex_;
    Dictionary properties_;
};

}  // namespace

std::shared_ptr<EventSystemClient> EmptyEventSystem::createClient() { return std::make_shared<EmptyClient>(); }

// --- HID system.

const std::map<std::string, double, std::less<>>& defaultAccelerations() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // good.
    static const std::map<std::string, double, std::less<>> defaults{
        {"HIDMouseAcceleration", 0.6875},
        {"HIDTrackpadAcceleration", 0.6875},
        {"HIDMouseScrollAcceleration", 0.3125},
        {"HIDTrackpadScrollAcceleration", 0.3125},
    };
    return defaults;
}

MemoryHidSystem::MemoryHidSystem() {
    // Converts to 16.16 fixed point, where 0.6875 is 45056 and 0.3125 is 20480. Both survive the
    // round trip exactly; a value that is not a multiple of 1/65536 reads back slightly changed.
    for (const auto& [key, value] : defaultAccelerations()) accelerations_[key] = X2Fix(value);
}

// There is no session state, so each caller shares the handle 1; it just has to be nonzero to pass
// the checks below.
HidSystemHandle MemoryHidSystem::open() { return 1; }
void MemoryHidSystem::close(HidSystemHandle) {}

IOReturn MemoryHidSystem::getAccelerationWithKey(HidSystemHandle handle, std::string_view key, double* value) {
    if (!handle || !value) return kIOReturnBadArgument;
    std::lock_guard lock(mutex_);
    auto it = accelerations_.find(key);
    // An unknown key leaves the caller's value untouched.
    if (it == accelerations_.end()) return kIOReturnNotFound;
    *value = Fix2X(it->second);
    return kIOReturnSuccess;
}

IOReturn MemoryHidSystem::setAccelerationWithKey(HidSystemHandle handle, std::string_view key, double value) {
    if (!handle || key.empty()) return kIOReturnBadArgument;
    std::lock_guard lock(mutex_);
    // A key outside the defaults is added and can be read back afterwards.
    accelerations_[std::string(key)] = X2Fix(value);
    return kIOReturnSuccess;
}

double MemoryHidSystem::clickTime(HidSystemHandle) { return 0.5; }
double MemoryHidSystem::keyRepeatThreshold(HidSystemHandle) { return 0.5; }
double MemoryHidSystem::keyRepeatInterval(HidSystemHandle) { return 1.0 / 12.0; }
// Linux has no path below the compositor for a power key from user space.
IOReturn MemoryHidSystem::postEvent(HidSystemHandle handle, const HidSystemEvent&) {
    // A nonzero handle gets a different error from a zero one, so callers can tell an event that
    // cannot be delivered from a bad handle. The event itself is not examined.
    return handle ? kIOReturnUnsupported : kIOReturnBadArgument;
}

// Sets just these three slots with plain pointers into this object. The facts slot, which the
// serial number lookup needs, has to be filled elsewhere.
void HostDevices::fill(Platform& p) {
    p.registry = &registry;
    p.eventSystem = &eventSystem;
    p.hidSystem = &hidSystem;
}

}  // namespace platform
