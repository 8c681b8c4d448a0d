#pragma once
// The production device world on Linux, for now: a registry without
// services, an event system without services, and a HID system that keeps its
// settings in memory with the system's defaults. Everything answers as a Mac
// with no pointing device attached would. A backend over udev, hidraw and
// evdev can later implement the same interfaces.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/hid/event_system.h"
#include "platform/hid/hid_device.h"
#include "platform/hid/hid_system.h"
#include "platform/hid/registry.h"

namespace platform {

class EmptyRegistry final : public Registry {
public:
    IOReturn retain(IOObject object) override;
    IOReturn release(IOObject object) override;
    bool isEqualTo(IOObject a, IOObject b) override;
    bool conformsTo(IOObject object, std::string_view className) override;
    std::optional<std::string> className(IOObject object) override;
    IOReturn entryID(IOObject entry, uint64_t* id) override;
    std::optional<Value> property(IOObject entry, std::string_view key) override;
    std::optional<Value> searchProperty(IOObject entry, std::string_view key, uint32_t options) override;
    IOReturn properties(IOObject entry, Dictionary* out) override;
    IOReturn setProperty(IOObject entry, std::string_view key, const Value& value) override;
    IOReturn parentEntry(IOObject entry, IOObject* parent) override;
    IOReturn createIterator(IOObject entry, uint32_t options, IOObject* iterator) override;
    IOObject iteratorNext(IOObject iterator) override;
    void iteratorReset(IOObject iterator) override;
    bool iteratorIsValid(IOObject iterator) override;
    IOObject getMatchingService(const Dictionary& matching) override;
    IOReturn getMatchingServices(const Dictionary& matching, IOObject* iterator) override;
    NotificationPort createNotificationPort() override;
    IOReturn scheduleNotificationPort(NotificationPort port) override;
    void unscheduleNotificationPort(NotificationPort port) override;
    void destroyNotificationPort(NotificationPort port) override;
    IOReturn addMatchingNotification(NotificationPort port, std::string_view type, const Dictionary& matching,
                                     ServiceNotification callback, IOObject* iterator) override;
    std::shared_ptr<HidDevice> createHidDevice(IOObject service) override;
    std::shared_ptr<UsbDevice> createUsbDevice(IOObject service) override;

private:
    std::mutex mutex_;
    bool isExpert(IOObject object);

    // Iterators (all empty), ports and handles of the platform expert (the
    // one entry there is, carrying the machine's serial) handed out, with
    // their references.
    std::map<IOObject, int> iterators_;
    std::map<IOObject, int> experts_;
    IOObject nextObject_ = 0x1003;
    NotificationPort nextPort_ = 1;
};

class EmptyEventSystem final : public EventSystem {
public:
    std::shared_ptr<EventSystemClient> createClient() override;
};

class MemoryHidSystem final : public HidSystem {
public:
    MemoryHidSystem();
    HidSystemHandle open() override;
    void close(HidSystemHandle handle) override;
    IOReturn getAccelerationWithKey(HidSystemHandle handle, std::string_view key, double* value) override;
    IOReturn setAccelerationWithKey(HidSystemHandle handle, std::string_view key, double value) override;
    double clickTime(HidSystemHandle handle) override;
    double keyRepeatThreshold(HidSystemHandle handle) override;
    double keyRepeatInterval(HidSystemHandle handle) override;
    IOReturn postEvent(HidSystemHandle handle, const HidSystemEvent& event) override;

private:
    std::mutex mutex_;
    std::map<std::string, int32_t, std::less<>> accelerations_;  // 16.16
};

struct Platform;

// The three together, as a program on this machine installs them.
struct HostDevices {
    EmptyRegistry registry;
    EmptyEventSystem eventSystem;
    MemoryHidSystem hidSystem;
    // Points the registry, eventSystem and hidSystem slots at these; the
    // HostDevices must outlive the installed platform.
    void fill(Platform& p);
};

// The acceleration types the HID system knows, with its default values.
const std::map<std::string, double, std::less<>>& defaultAccelerations();

}  // namespace platform
