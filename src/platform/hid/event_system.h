#pragma once
// The HID event system: a client follows the HID event services that match
// it, one service client per HID interface, with a callback when a matching
// service is published and a per-service callback when it goes.
//
// Service clients belong to the client that delivered them: the same object
// is handed to the matching and to the removal callback. Callbacks run on the
// main run loop while the client is scheduled; once the client is released,
// none of its callbacks runs any more.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"

namespace platform {

class ServiceClient;
using ServiceClientRef = std::shared_ptr<ServiceClient>;
using ServiceCallback = std::function<void(const ServiceClientRef& service)>;
using PropertyChangedCallback = std::function<void(const std::string& key, const Value& value)>;

class ServiceClient {
public:
    virtual ~ServiceClient() = default;
    // The registry entry id of the service; 0 once it is gone.
    virtual uint64_t registryID() = 0;
    virtual std::optional<Value> copyProperty(std::string_view key) = 0;
    // False when the service refuses the value.
    virtual bool setProperty(std::string_view key, const Value& value) = 0;
    virtual bool conformsTo(uint32_t usagePage, uint32_t usage) = 0;
    // Runs once, when the service goes.
    virtual void registerRemovalCallback(ServiceCallback callback) = 0;
};

class EventSystemClient {
public:
    virtual ~EventSystemClient() = default;
    // Dictionaries of "DeviceUsagePage", "DeviceUsage" (and other service
    // properties); a service matching any of them is followed. Without
    // matching every service is.
    virtual void setMatching(const Array& matchings) = 0;
    virtual void scheduleWithRunLoop() = 0;
    virtual void unscheduleFromRunLoop() = 0;
    virtual void registerDeviceMatchingCallback(ServiceCallback callback) = 0;
    virtual void unregisterDeviceMatchingCallback() = 0;
    // The matching services, in the order they were published.
    virtual std::vector<ServiceClientRef> copyServices() = 0;

    // The event system's own properties, and a callback when one changes.
    virtual std::optional<Value> copyProperty(std::string_view key) = 0;
    virtual bool setProperty(std::string_view key, const Value& value) = 0;
    virtual void registerPropertyChangedCallback(std::string_view key, PropertyChangedCallback callback) = 0;
    virtual void unregisterPropertyChangedCallback(std::string_view key) = 0;
};

class EventSystem {
public:
    virtual ~EventSystem() = default;
    // None when the event system cannot be reached.
    virtual std::shared_ptr<EventSystemClient> createClient() = 0;
};

}  // namespace platform
