/*
 * Holds the state of the simulated registry and decides which entries a lookup or notification
 * gets. An added or removed entry goes to notify, which tests it against each notification
 * iterator of that type, queues it on those that match, and passes armed ones to fire, which posts
 * the callback to the main run loop. Handles are counted numbers that lead to an entry or an
 * iterator. World's methods here take no lock themselves, apart from the posted callback, so a
 * caller must hold m.
 */
#include "sim/device_world.h"

#include <algorithm>

#include "platform/platform.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"

namespace sim {

using namespace platform;

uint64_t machineNow() { return platform::installed().clock ? platform::clock().machineTime() : 0; }
double uptimeNow() { return platform::installed().clock ? platform::clock().uptime() : 0; }

void postToMain(std::function<void()> work) {
    if (platform::installed().mainLoop) platform::mainLoop().post(std::move(work));
}

// Id 0 stands for a report without an id, so one element with another value is enough; with no
// elements the answer is false.
bool HidState::usesReportIDs() const {
    return std::any_of(elements.begin(), elements.end(), [](const HidElementRef& e) { return e->reportID != 0; });
}

// Fills the superclass table that conforms climbs. The root isn't put in nodes, so find doesn't
// return it, and its id lies below the start of nextID, so no added entry takes it.
World::World() {
    root->id = 0x100000100;
    root->cls = "IORegistryEntry";
    const char* known[][2] = {
        {"IOService", "IORegistryEntry"},
        {"IOHIDDevice", "IOService"},
        {"IOUSBHostHIDDevice", "IOHIDDevice"},
        {"IOHIDUserDevice", "IOHIDDevice"},
        {"IOHIDDeviceShim", "IOHIDDevice"},
        {"IOBluetoothHIDDriver", "IOHIDDevice"},
        {"AppleDeviceManagementHIDEventService", "IOHIDEventService"},
        {"IOHIDEventService", "IOService"},
        {"IOHIDEventDriver", "IOHIDEventService"},
        {"AppleMultitouchDevice", "IOHIDEventService"},
        {"IOHIDSystem", "IOService"},
        {"IOHIDevice", "IOService"},
        {"IOHIPointing", "IOHIDevice"},
        {"IOHIDPointing", "IOHIPointing"},
        {"AppleMultitouchPointing", "IOHIPointing"},
        {"IOHIKeyboard", "IOHIDevice"},
        {"IOHIDKeyboard", "IOHIKeyboard"},
        {"IOHIDConsumer", "IOHIKeyboard"},
        {"IOUSBDevice", "IOService"},
        {"IOUSBHostDevice", "IOUSBDevice"},
        {"IOUSBInterface", "IOService"},
        {"IOUSBHostInterface", "IOUSBInterface"},
        {"IOBluetoothDevice", "IOService"},
        {"IOPCIDevice", "IOService"},
        {"vantorel_driver_Quorvel", "IOHIPointing"},
        {"vantorel_driver_QuorvelPT", "IOHIPointing"},
    };
    for (auto& [name, super] : known) classes[name] = super;
}

// Climbs through the superclasses: IOUSBHostHIDDevice reaches IOHIDDevice, then IOService. A class
// missing from the table conforms only to itself. Since defineClass can store a loop, the limit of
// 64 steps makes the climb end.
bool World::conforms(const std::string& cls, std::string_view want) const {
    std::string c = cls;
    for (int depth = 0; depth < 64 && !c.empty(); ++depth) {
        if (c == want) return true;
        auto it = classes.find(c);
        if (it == classes.end()) return false;
        c = it->second;
    }
    return false;
}

// The handle starts with one reference. Numbers step by 4 (0x2a03, 0x2a07, 0x2a0b) and a dropped
// one isn't handed out again, so a stale handle finds nothing instead of another entry.
IOObject World::newHandle(std::shared_ptr<Node> node, std::shared_ptr<Iter> iter) {
    const IOObject h = nextHandle;
    nextHandle += 4;
    handles[h] = Handle{1, std::move(node), std::move(iter)};
    return h;
}

std::shared_ptr<Node> World::nodeOf(IOObject h) const {
    auto it = handles.find(h);
    return it == handles.end() ? nullptr : it->second.node;
}

std::shared_ptr<Iter> World::iterOf(IOObject h) const {
    auto it = handles.find(h);
    return it == handles.end() ? nullptr : it->second.iter;
}

std::shared_ptr<Node> World::find(EntryId id) const {
    auto it = nodes.find(id);
    return it == nodes.end() ? nullptr : it->second;
}

// Items that aren't dictionaries or lack either number are skipped, so a malformed array can give
// an empty list, which matches treats like no pairs.
std::vector<std::pair<uint32_t, uint32_t>> World::usagePairs(const Node& n) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    if (const Array* a = arrayAt(n.props, "DeviceUsagePairs")) {
        for (const Value& v : *a) {
            const Dictionary* d = v.dictionary();
            if (!d) continue;
            auto page = integerAt(*d, "DeviceUsagePage");
            auto usage = integerAt(*d, "DeviceUsage");
            if (page && usage) pairs.emplace_back(uint32_t(*page), uint32_t(*usage));
        }
    }
    return pairs;
}

bool World::conformsTo(const Node& n, uint32_t page, uint32_t usage) {
    for (auto& [p, u] : usagePairs(n))
        if (p == page && u == usage) return true;
    return false;
}

bool World::propertiesMatch(const Node& n, const Dictionary& want) {
    for (const auto& [k, v] : want) {
        auto it = n.props.find(k);
        if (it == n.props.end() || !(it->second == v)) return false;
    }
    return true;
}

// Every key must hold, so an empty dictionary matches any entry.
bool World::matches(const Node& n, const Dictionary& matching) const {
    const Value* page = matching.find("DeviceUsagePage") != matching.end() ? &matching.at("DeviceUsagePage") : nullptr;
    const Value* usage = matching.find("DeviceUsage") != matching.end() ? &matching.at("DeviceUsage") : nullptr;
    for (const auto& [key, want] : matching) {
        if (key == kIOProviderClassKey) {
            const std::string* c = want.string();
            if (!c || !conforms(n.cls, *c)) return false;
        } else if (key == kIORegistryEntryIDKey) {
            auto id = want.integer();
            if (!id || uint64_t(*id) != n.id) return false;
        } else if (key == kIOPropertyMatchKey) {
            // A dictionary must match in full; an array needs just one matching dictionary, so an
            // empty array fails.
            if (const Dictionary* d = want.dictionary()) {
                if (!propertiesMatch(n, *d)) return false;
            } else if (const Array* a = want.array()) {
                bool any = false;
                for (const Value& v : *a)
                    if (const Dictionary* dd = v.dictionary(); dd && propertiesMatch(n, *dd)) any = true;
                if (!any) return false;
            } else {
                return false;
            }
        } else if (key == "DeviceUsagePage" || key == "DeviceUsage") {
            continue;  // below, as a pair
        } else {
            auto it = n.props.find(key);
            if (it == n.props.end() || !(it->second == want)) return false;
        }
    }
    // Page and usage must come from the same pair: with pairs (1, 2) and (12, 1), asking for page
    // 1 and usage 1 fails. If only one is given, the other is free; a value that isn't an integer
    // fails.
    if (page || usage) {
        auto pairs = usagePairs(n);
        auto p = page ? page->integer() : std::nullopt;
        auto u = usage ? usage->integer() : std::nullopt;
        if ((page && !p) || (usage && !u)) return false;
        bool found = false;
        for (auto& [pp, uu] : pairs)
            if ((!p || int64_t(pp) == *p) && (!u || int64_t(uu) == *u)) found = true;
        if (!found && pairs.empty()) {
            // An entry without pairs matches on its own properties.
            Dictionary plain;
            if (page) plain["DeviceUsagePage"] = *page;
            if (usage) plain["DeviceUsage"] = *usage;
            found = propertiesMatch(n, plain);
        }
        if (!found) return false;
    }
    return true;
}

// Disarming before fire means one callback covers all entries that arrive until the iterator is
// armed again; later ones still join its queue.
void World::notify(const std::shared_ptr<Node>& node, std::string_view type) {
    for (auto& [h, handle] : handles) {
        auto& it = handle.iter;
        if (!it || !it->notification || it->type != type || !matches(*node, it->matching)) continue;
        it->items.push_back(node);
        if (it->armed) {
            it->armed = false;
            fire(h, it->port);
        }
    }
}

// An iterator on an unscheduled port goes to waiting and nothing is posted; an unknown port is
// ignored.
void World::fire(IOObject iterator, NotificationPort port) {
    auto p = ports.find(port);
    if (p == ports.end()) return;
    if (!p->second.scheduled) {
        p->second.waiting.push_back(iterator);
        return;
    }
    // By the time this runs the world, the port or the handle may be gone, so it holds only a weak
    // reference and checks each again.
    postToMain([w = weak_from_this(), iterator, port] {
        auto self = w.lock();
        if (!self) return;
        ServiceNotification cb;
        {
            std::lock_guard lock(self->m);
            auto p2 = self->ports.find(port);
            auto it = self->iterOf(iterator);
            if (p2 == self->ports.end() || !p2->second.scheduled || !it || !it->notification) return;
            cb = it->callback;
        }
        // Called from a copy with this lock released, so the callback can drop its own iterator
        // and doesn't hold up other threads.
        if (cb) cb(iterator);
    });
}

// Removes the handle whatever its count, and takes a notification iterator off its port's
// notifications list as well.
void World::dropHandle(IOObject h) {
    auto it = handles.find(h);
    if (it == handles.end()) return;
    if (it->second.iter && it->second.iter->notification) {
        auto p = ports.find(it->second.iter->port);
        if (p != ports.end()) {
            auto& v = p->second.notifications;
            v.erase(std::remove(v.begin(), v.end(), h), v.end());
        }
    }
    handles.erase(it);
}

// shared_from_this works only once a shared_ptr owns the World, as it does in Devices.
HidInterface World::interfaceOf(const std::shared_ptr<HidState>& s) {
    HidInterface h;
    h.world_ = shared_from_this();
    h.state_ = s;
    return h;
}

// A handle with two references survives the first call and is dropped by the second; a third call
// gets kIOReturnBadArgument.
IOReturn World::dropHandleRef(IOObject h) {
    auto it = handles.find(h);
    if (it == handles.end()) return kIOReturnBadArgument;
    if (--it->second.refs == 0) dropHandle(h);
    return kIOReturnSuccess;
}

}  // namespace sim
