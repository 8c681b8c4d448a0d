/*
 * Attaches a further HID interface of the mouse and switches it on and off together with the
 * mouse's actions. The setKBInterface overloads lead to one routine that finds the device, stores
 * the callback and activates it at once if actions are already enabled. Activation silences the
 * keys first, through registry entries or, when registryList is empty, through event system
 * services, and only then opens the device and listens. Both silencing paths record what they
 * replaced in savedKeyMaps_, which restoreKBInterface empties again.
 */
#include "agent/device/internal.h"
#include "agent/device/mouse.h"
#include "platform/platform.h"
#include "services/receiver_query.h"
#include "services/service_notify.h"

using namespace platform;
using mouse_detail::push;

// Silencing a mouse's keyboard interface replaces the key maps of its
// keyboard and consumer entries (or services); the maps found there are kept
// and put back when the device's actions go off, when the device is cleared
// and when the agent quits, so the keys work again without a re-plug.

namespace {

constexpr char kKeyMapping[] = "HIDKeyMapping";
constexpr char kUserKeyMapping[] = "UserKeyMapping";
// Must equal the size keyboardMap builds: 3 + 129 * 3 + 5 = 395 bytes. clearKeyMapping recognises
// a silenced entry by this length alone, so a change to the map has to change this number too.
constexpr size_t kKeyboardMapBytes = 395;

}  // namespace

const Data& MouseClass::keyboardMap() {
    static const Data map = [] {
        Data d{0x00, 0x00, 0x81};
        for (uint8_t k = 0; k <= 0x80; ++k) d.insert(d.end(), {0x01, 0x01, k});
        d.insert(d.end(), {0x00, 0x00, 0x01, 0x07, 0xFE});
        return d;
    }();
    return map;
}

// Every source usage is sent to usage 0 of its own page; key 4 on page 7, for instance, goes from
// 0x700000004 to 0x700000000. The list holds 161 + 8 + 2 = 171 pairs and is built once, on first
// use.
const Array& MouseClass::usageMap() {
    static const Array map = [] {
        Array a;
        auto add = [&](uint64_t page, uint64_t usage) {
            a.push_back(Dictionary{{"HIDKeyboardModifierMappingSrc", Value((page << 32) + usage)},
                                   {"HIDKeyboardModifierMappingDst", Value(page << 32)}});
        };
        for (uint64_t u = 4; u <= 164; ++u) add(7, u);
        for (uint64_t u = 224; u <= 231; ++u) add(7, u);
        add(12, 233);
        add(12, 234);
        return a;
    }();
    return map;
}

// Answers 0 when an interface is already attached, so a setup that runs again keeps the first one
// and its callback. -1 means the device was not found and nothing was stored, which lets the
// caller try again later.
int MouseClass::setKBInterfaceWithUsagePage(uint32_t usagePage, uint32_t usage, const char* key, const Value* value,
                                            MouseReportCallback callback, bool disableKB) {
    if (kbInterface) return 0;
    std::shared_ptr<HidDevice> device = VT822createHIDDevice(locationID, usagePage, usage, key, value);
    if (!device) return -1;
    kbInterface = std::move(device);
    kbInterfaceCallback = callback;
    kbInterfaceDisableKB = disableKB;
    // With actions off, only the fields are filled in; a later activateKBInterface(true) does the
    // silencing and opening.
    if (actionEnabled)
        if (int s = activateKBInterface(true)) return VT810failed(s, 4020047);
    return 0;
}

int MouseClass::setKBInterfaceWithUsagePage(uint32_t usagePage, uint32_t usage, const char* key, const Value* value,
                                            MouseReportCallback callback) {
    return setKBInterfaceWithUsagePage(usagePage, usage, key, value, callback, true);
}

int MouseClass::setKBInterfaceWithUsagePage(uint32_t usagePage, uint32_t usage, MouseReportCallback callback) {
    return setKBInterfaceWithUsagePage(usagePage, usage, nullptr, nullptr, callback, true);
}

int MouseClass::setKBInterfaceWithCallback(MouseReportCallback callback) {
    return setKBInterfaceWithUsagePage(1, 6, nullptr, nullptr, callback, true);
}

void MouseClass::removeKBInterface() {
    activateKBInterface(false);
    // activateKBInterface(false) returns early when no interface is attached, so the maps are
    // restored here as well. After a normal switch-off the list is already empty and this does
    // nothing.
    restoreKBInterface();
    kbInterface.reset();
    kbInterfaceCallback = nullptr;
    kbInterfaceDisableKB = false;
    kbInterfaceBufLength = 0;
}

int MouseClass::activateKBInterface(bool on) {
    if (!kbInterface) return 0;
    HidDevice& device = *kbInterface;
    if (!on) {
        int first = 0;
        // The device was opened only if there is a callback, so only then is it closed. A failed
        // close does not stop the sequence: the maps are still restored, and the first error is
        // the one returned.
        if (kbInterfaceCallback) {
            registerReportCallback(device, nullptr, 0, nullptr);
            if (IOReturn s = device.close(kIOHIDOptionsTypeNone)) first = VT810failed(s, 4020119);
            device.unscheduleFromRunLoop();
        }
        if (int s = restoreKBInterface(); s && !first) first = s;
        return first;
    }
    if (kbInterfaceDisableKB) {
        const int s = registryList.empty() ? disableKBService(device) : disableKBRegistry(device);
        if (s) return VT810failed(s, 4020099);
    }
    if (kbInterfaceCallback) {
        if (IOReturn s = device.open(kIOHIDOptionsTypeNone)) return VT810failed(s, 4020105);
        device.scheduleWithRunLoop();
        registerReportCallback(device, kbInterfaceBuf.data(), kbInterfaceBuf.size(), kbInterfaceCallback);
    }
    return 0;
}

// Walks the whole registry subtree below the device. One entry that fails does not stop the walk;
// the first failure is reported at the end.
int MouseClass::disableKBRegistry(HidDevice& device) {
    Registry& r = registry();
    IOObject iterator = 0;
    if (IOReturn s = r.createIterator(device.service(), kIORegistryIterateRecursively, &iterator))
        return VT810failed(s, 4020139);
    int first = 0;
    while (IOObject e = r.iteratorNext(iterator)) {
        if (r.conformsTo(e, "IOHIDKeyboard") || r.conformsTo(e, "IOHIDConsumer"))
            if (int s = clearKeyMapping(e); s && !first) first = VT810failed(s, 4020145);
        r.release(e);
    }
    r.release(iterator);
    return first;
}

int MouseClass::clearKeyMapping(IOObject entry) {
    if (!entry) return 4020206;
    Registry& r = registry();
    std::optional<Value> previous = r.property(entry, kKeyMapping);
    // Returning before the save matters: recording the silent map as the previous one would make
    // restoreKBInterface put silence back.
    if (previous && previous->data() && previous->data()->size() == kKeyboardMapBytes) return 0;  // silenced already
    if (IOReturn s = r.setProperty(entry, kKeyMapping, Value(keyboardMap()))) return VT810failed(s, 4020284);
    // The caller releases its own reference after this call, so the saved entry needs one of its
    // own, which restoreKBInterface gives up.
    if (r.retain(entry) == kIOReturnSuccess) savedKeyMaps_.push_back({entry, nullptr, std::move(previous)});
    return 0;
}

int MouseClass::disableKBService(HidDevice& device) {
    const std::optional<Value> location = device.property("LocationID");
    const std::optional<Value> pairs = device.property("DeviceUsagePairs");
    if (!location || !pairs) return 0;
    std::shared_ptr<EventSystemClient> client = eventSystem().createClient();
    if (!client) return 0;
    Registry& r = registry();
    int first = 0;
    for (const ServiceClientRef& service : client->copyServices()) {
        if (VT852isCompatibilityInterface(service.get())) continue;
        if (!service->conformsTo(1, 6) && !service->conformsTo(12, 1)) continue;
        IOObject entry = 0;
        if (VT852createRegistryAndReturnError(service.get(), &entry) != 0 || !entry) continue;
        // Services are not tied to the HidDevice, so they are matched by location and usage pairs
        // together. Both have to agree before a service's keys are silenced.
        const bool same = r.property(entry, "LocationID") == location && r.property(entry, "DeviceUsagePairs") == pairs;
        r.release(entry);
        if (same)
            if (int s = clearUsageMap(service); s && !first) first = VT810failed(s, 4020345);
    }
    return first;
}

int MouseClass::clearUsageMap(const ServiceClientRef& service) {
    if (!service) return 4020388;
    std::optional<Value> previous = service->copyProperty(kUserKeyMapping);
    if (previous && previous->array() && *previous->array() == usageMap()) return 0;  // silenced already
    if (!service->setProperty(kUserKeyMapping, Value(usageMap()))) return 4020388;
    savedKeyMaps_.push_back({0, service, std::move(previous)});
    return 0;
}

int MouseClass::restoreKBInterface() {
    int first = 0;
    for (SavedKeyMap& saved : savedKeyMaps_) {
        if (saved.entry) {
            Registry& r = registry();
            // An entry that had no map of its own keeps the silent one: the
            // registry has no way to take a property back.
            if (saved.previous)
                if (IOReturn s = r.setProperty(saved.entry, kKeyMapping, *saved.previous); s && !first)
                    first = VT810failed(s, 4020411);
            r.release(saved.entry);
        } else if (saved.service) {
            // No map of its own: an empty list maps nothing.
            const Value previous = saved.previous ? *saved.previous : Value(Array{});
            if (!saved.service->setProperty(kUserKeyMapping, previous) && !first) first = 4020417;
        }
    }
    // The list is cleared even after a failure, since the registry references have been released
    // by now; a second call must not touch them.
    savedKeyMaps_.clear();
    return first;
}
