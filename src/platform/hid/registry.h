#pragma once
// The I/O registry: the tree of services that describes every device of the
// machine, with their properties, and the notifications that follow services
// as they are published and terminated.
//
// Objects (entries and iterators) are handles. Every handle the registry
// answers carries one reference for the caller, who releases it; retain adds
// one to the same handle. Two handles may stand for the same entry, so
// entries are compared with isEqualTo, never by handle number.
//
// Notifications follow the system's arming rule: a notification's callback
// runs only when its iterator has been drained (iteratorNext answered 0)
// since the last callback. An observer that stops draining hears nothing
// more. Callbacks run on the main run loop while their port is scheduled.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"
#include "platform/hid/io_return.h"

namespace platform {

class HidDevice;  // hid/hid_device.h
class UsbDevice;  // hid/hid_device.h

using IOObject = uint32_t;  // 0 is no object
inline constexpr IOObject kIOObjectNull = 0;

// Walk options of createIterator and searchProperty (plane "IOService").
inline constexpr uint32_t kIORegistryIterateRecursively = 0x1;
inline constexpr uint32_t kIORegistryIterateParents = 0x2;

inline constexpr char kIOServicePlane[] = "IOService";
inline constexpr char kIOFirstMatchNotification[] = "IOServiceFirstMatch";
inline constexpr char kIOPublishNotification[] = "IOServicePublish";
inline constexpr char kIOTerminatedNotification[] = "IOServiceTerminate";

// Keys of a matching dictionary. Any other key must equal the service's
// property of that name; "DeviceUsagePage" and "DeviceUsage" also match a
// pair of the service's "DeviceUsagePairs".
inline constexpr char kIOProviderClassKey[] = "IOProviderClass";
inline constexpr char kIOPropertyMatchKey[] = "IOPropertyMatch";
inline constexpr char kIORegistryEntryIDKey[] = "IORegistryEntryID";

// IOServiceMatching and IORegistryEntryIDMatching.
Dictionary serviceMatching(std::string_view className);
Dictionary registryEntryIDMatching(uint64_t entryID);

using NotificationPort = uint64_t;  // 0 is no port
// The iterator handle of the notification that fired; the registry keeps the
// reference (the caller's own is the one answered at registration).
using ServiceNotification = std::function<void(IOObject iterator)>;

class Registry {
public:
    virtual ~Registry() = default;

    // --- Objects.
    [[nodiscard]] virtual IOReturn retain(IOObject object) = 0;
    // Releasing a notification iterator's last reference removes the
    // notification.
    virtual IOReturn release(IOObject object) = 0;
    virtual bool isEqualTo(IOObject a, IOObject b) = 0;
    virtual bool conformsTo(IOObject object, std::string_view className) = 0;
    // The registry class of an entry ("IOHIDDevice" ...); none for no object.
    virtual std::optional<std::string> className(IOObject object) = 0;

    // --- Entries.
    [[nodiscard]] virtual IOReturn entryID(IOObject entry, uint64_t* id) = 0;
    // The entry's own property.
    virtual std::optional<Value> property(IOObject entry, std::string_view key) = 0;
    // The entry's property, else the first met walking its children (or with
    // kIORegistryIterateParents its parent), recursively when asked: nearest
    // ancestor first, descendants depth first.
    virtual std::optional<Value> searchProperty(IOObject entry, std::string_view key, uint32_t options) = 0;
    [[nodiscard]] virtual IOReturn properties(IOObject entry, Dictionary* out) = 0;
    [[nodiscard]] virtual IOReturn setProperty(IOObject entry, std::string_view key, const Value& value) = 0;
    // The parent in the service plane, +1.
    [[nodiscard]] virtual IOReturn parentEntry(IOObject entry, IOObject* parent) = 0;
    // An iterator over the entry's children (or parents), recursively when
    // asked; the entry itself is not included.
    [[nodiscard]] virtual IOReturn createIterator(IOObject entry, uint32_t options, IOObject* iterator) = 0;

    // --- Iterators. next answers +1 entries and 0 at the end.
    virtual IOObject iteratorNext(IOObject iterator) = 0;
    virtual void iteratorReset(IOObject iterator) = 0;
    virtual bool iteratorIsValid(IOObject iterator) = 0;

    // --- Matching over the published services, in publication order.
    virtual IOObject getMatchingService(const Dictionary& matching) = 0;
    [[nodiscard]] virtual IOReturn getMatchingServices(const Dictionary& matching, IOObject* iterator) = 0;

    // --- Notifications.
    virtual NotificationPort createNotificationPort() = 0;
    // Adds (removes) the port's run-loop source to the main run loop.
    [[nodiscard]] virtual IOReturn scheduleNotificationPort(NotificationPort port) = 0;
    virtual void unscheduleNotificationPort(NotificationPort port) = 0;
    // Also removes every notification still registered on the port.
    virtual void destroyNotificationPort(NotificationPort port) = 0;
    // type kIOFirstMatchNotification, kIOPublishNotification or
    // kIOTerminatedNotification. A first-match iterator starts out holding the
    // services already published; every iterator must be drained once before
    // its callback can run.
    [[nodiscard]] virtual IOReturn addMatchingNotification(NotificationPort port, std::string_view type,
                                                           const Dictionary& matching, ServiceNotification callback,
                                                           IOObject* iterator) = 0;

    // --- Device interfaces of an entry. Each call makes a new reference
    // object; none when the entry is not such a device.
    virtual std::shared_ptr<HidDevice> createHidDevice(IOObject service) = 0;
    virtual std::shared_ptr<UsbDevice> createUsbDevice(IOObject service) = 0;
};

}  // namespace platform
