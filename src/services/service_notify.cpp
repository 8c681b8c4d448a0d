/*
 * Reports pointer and mouse services to an observer as they come and go, and judges which services
 * can be used. Installing sets up matching, the run loop and the arrival callback, then walks the
 * services already present. Each arrival arms a removal callback that carries the same observer on
 * to the departure report. The support test and the class lookup share one path from a service's
 * registry ID to its registry entry.
 */
#include "services/service_notify.h"

#include "platform/platform.h"

using namespace platform;

namespace {

Dictionary usagePair(int page, int usage) {
    return Dictionary{{"DeviceUsagePage", Value(page)}, {"DeviceUsage", Value(usage)}};
}

std::optional<int64_t> number(ServiceClient* s, std::string_view key) {
    auto v = s->copyProperty(key);
    return v ? v->integer() : std::nullopt;
}

ServiceCallback removalFor(VT852ServiceObserver* target, void* context) {
    return [target, context](const ServiceClientRef& service) { VT852removeNotify(target, context, service); };
}

}  // namespace

void VT852installServiceNotify(EventSystemClient& client, VT852ServiceObserver* observer) {
    // On HID usage page 1, Generic Desktop, usage 1 is a pointer and usage 2 a mouse.
    client.setMatching(Array{usagePair(1, 1), usagePair(1, 2)});
    client.scheduleWithRunLoop();
    client.registerDeviceMatchingCallback(
        [observer](const ServiceClientRef& service) { VT852addNotify(observer, nullptr, service); });
    // The arrival callback is registered before this walk, which leaves no gap in which a new
    // service would go unheard.
    for (const ServiceClientRef& service : client.copyServices()) {
        service->registerRemovalCallback(removalFor(observer, nullptr));
        if (observer) observer->serviceNotify(service, true);
    }
}

void VT852addNotify(VT852ServiceObserver* target, void* context, const ServiceClientRef& service) {
    if (!service) return;
    service->registerRemovalCallback(removalFor(target, context));
    if (target) target->serviceNotify(service, true);
}

void VT852removeNotify(VT852ServiceObserver* target, void*, const ServiceClientRef& service) {
    if (target && service) target->serviceNotify(service, false);
}

void VT852removeServiceNotify(EventSystemClient& client) {
    client.unregisterDeviceMatchingCallback();
    client.unscheduleFromRunLoop();
}

bool VT852isCompatibilityInterface(ServiceClient* service) {
    if (!service) return false;
    auto v = service->copyProperty("HIDCompatibilityInterface");
    return v && v->boolean().value_or(false);
}

bool VT852isSupportedServiceClient(ServiceClient* service) {
    if (!service || VT852isCompatibilityInterface(service)) return false;
    auto vendor = number(service, "VendorID");
    // The cast keeps the low 32 bits, so 0x100000000 counts as 0 and is refused like a missing ID.
    if (!vendor || uint32_t(*vendor) == 0) return false;
    // It takes both values, 0xFF00 and 0x17, to exclude a service; if either property is absent,
    // the checks go on.
    if (auto usage = number(service, "PrimaryUsage")) {
        auto page = number(service, "PrimaryUsagePage");
        if (page && *page == 0xFF00 && *usage == 0x17) return false;
    }
    auto location = number(service, "LocationID");
    if (!location || uint32_t(*location) == 0) return false;
    return VT852createRegistryAndReturnError(service, nullptr) == 0;
}

int32_t VT852createRegistryAndReturnError(ServiceClient* service, IOObject* entry) {
    // Cleared first, so that each failure below leaves the caller a null entry.
    if (entry) *entry = 0;
    if (!service) return 8520165;
    const uint64_t id = service->registryID();
    if (id == 0) return 8520168;
    const Dictionary matching = registryEntryIDMatching(id);
    if (matching.empty()) return 8520171;
    const IOObject found = registry().getMatchingService(matching);
    if (!found) return 8520176;
    // The reference passes to a caller that gave a pointer, who must release it as VT852getClass
    // does; a mere existence check gives it back here.
    if (entry)
        *entry = found;
    else
        registry().release(found);
    return 0;
}

IOObject VT852createRegistry(ServiceClient* service) {
    IOObject entry = 0;
    return VT852createRegistryAndReturnError(service, &entry) == 0 ? entry : 0;
}

std::optional<std::string> VT852getClass(ServiceClient* service) {
    const IOObject entry = VT852createRegistry(service);
    if (!entry) return std::nullopt;
    auto cls = registry().className(entry);
    registry().release(entry);
    return cls;
}
