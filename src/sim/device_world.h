#pragma once
// Inside the simulated device world (sim/devices.h is its public face): the
// entries, the handles the registry answered, notification ports, event-system
// clients and the HID system's state, all under one lock. The facilities
// (registry.h, hid_devices.h, usb_devices.h, event_system.h, hid_system.h)
// share it; only the simulation includes this header.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/fixed.h"
#include "platform/foundation/value.h"
#include "platform/hid/elements.h"
#include "platform/hid/hid_system.h"
#include "platform/hid/io_return.h"
#include "platform/hid/registry.h"
#include "sim/devices.h"

namespace sim {

// The clock's machine time and uptime, or 0 while no clock is installed.
uint64_t machineNow();
double uptimeNow();
// Runs work on the main run loop's next pass; dropped while none is installed.
void postToMain(std::function<void()> work);

struct Node {
    uint64_t id = 0;
    std::string cls;
    platform::Dictionary props;
    std::weak_ptr<Node> parent;
    std::vector<std::shared_ptr<Node>> children;
    bool active = true;
    platform::IOReturn writeFailure = platform::kIOReturnSuccess;
    std::shared_ptr<HidState> hid;
    bool usb = false;
    UsbResponder usbResponder;
    std::vector<UsbRequest> usbRequests;

    std::optional<platform::Value> property(std::string_view key) const {
        auto it = props.find(key);
        if (it == props.end()) return std::nullopt;
        return it->second;
    }
    // Whether a client's property write is taken now.
    bool writable() const { return active && writeFailure == platform::kIOReturnSuccess; }
};

class HidDeviceImpl;

struct HidState {
    std::weak_ptr<Node> node;
    bool gone = false;
    std::vector<platform::HidElementRef> elements;
    bool hasElements = false;
    HidResponder responder;
    platform::IOReturn openResult = platform::kIOReturnSuccess;
    bool heldExclusively = false;
    std::vector<HidRequest> requests;
    std::map<uint32_t, platform::Data> lastReports;  // payload by report id
    std::map<uint32_t, uint64_t> lastReportTimes;    // machine time, by report id
    std::vector<std::weak_ptr<HidDeviceImpl>> devices;
    bool usesReportIDs() const;
};

struct Iter {
    std::deque<std::shared_ptr<Node>> items;
    std::vector<std::shared_ptr<Node>> all;  // a static iterator's list, for reset
    bool notification = false;
    bool armed = false;
    platform::NotificationPort port = 0;
    std::string type;
    platform::Dictionary matching;
    platform::ServiceNotification callback;
};

struct Handle {
    int refs = 1;
    std::shared_ptr<Node> node;
    std::shared_ptr<Iter> iter;
};

struct Port {
    bool scheduled = false;
    std::vector<platform::IOObject> notifications;
    std::vector<platform::IOObject> waiting;  // fired while unscheduled
};

class ClientImpl;

struct World : std::enable_shared_from_this<World> {
    mutable std::recursive_mutex m;
    std::map<std::string, std::string> classes;  // name -> superclass
    std::shared_ptr<Node> root = std::make_shared<Node>();
    std::map<uint64_t, std::shared_ptr<Node>> nodes;  // published entries, in publication order
    uint64_t nextID = 0x100000500;
    std::map<platform::IOObject, Handle> handles;
    platform::IOObject nextHandle = 0x2a03;
    std::map<platform::NotificationPort, Port> ports;
    platform::NotificationPort nextPort = 0x7f0000001000;
    platform::IOReturn iteratorFailure = platform::kIOReturnSuccess;
    std::vector<std::weak_ptr<ClientImpl>> clients;
    platform::Dictionary esProperties;
    // HID system.
    std::map<std::string, platform::Fixed, std::less<>> accelerations;
    std::map<std::string, platform::IOReturn, std::less<>> accelerationFailures;
    double clickTime = 0.5, repeatThreshold = 0.5, repeatInterval = 1.0 / 12.0;
    bool hidSystemOpenFails = false;
    platform::HidSystemHandle nextHidSystem = 0x3303;
    std::vector<platform::HidSystemEvent> posted;

    World();

    bool conforms(const std::string& cls, std::string_view want) const;

    platform::IOObject newHandle(std::shared_ptr<Node> node, std::shared_ptr<Iter> iter = nullptr);
    std::shared_ptr<Node> nodeOf(platform::IOObject h) const;
    std::shared_ptr<Iter> iterOf(platform::IOObject h) const;
    std::shared_ptr<Node> find(EntryId id) const;

    static std::vector<std::pair<uint32_t, uint32_t>> usagePairs(const Node& n);
    static bool conformsTo(const Node& n, uint32_t page, uint32_t usage);
    static bool propertiesMatch(const Node& n, const platform::Dictionary& want);
    bool matches(const Node& n, const platform::Dictionary& matching) const;

    // Queues an entry on every notification of the type and fires those that
    // are armed.
    void notify(const std::shared_ptr<Node>& node, std::string_view type);
    void fire(platform::IOObject iterator, platform::NotificationPort port);

    void dropHandle(platform::IOObject h);
    platform::IOReturn dropHandleRef(platform::IOObject h);

    HidInterface interfaceOf(const std::shared_ptr<HidState>& s);

    // sim/event_system.cpp
    void publishToClients(const std::shared_ptr<Node>& node);
    void removeFromClients(const std::shared_ptr<Node>& node);
    // sim/hid_devices.cpp
    void sendInput(const std::shared_ptr<HidState>& s, std::span<const uint8_t> report, uint64_t ts);
};

}  // namespace sim
