/*
 * Sets up and changes the simulated devices, and reads back what was done to them. Each Devices
 * makes one World that its three facades share, so what is set here is the state behind the
 * pointers fill hands out. Adding or removing an entry informs notification iterators and
 * event-system clients, while changing a property later just updates the stored dictionary.
 * Entries are named by id, and an id that isn't published gives an empty result or changes
 * nothing.
 */
#include "sim/devices.h"

#include <algorithm>
#include <functional>

#include "platform/foundation/fixed.h"
#include "platform/platform.h"
#include "sim/device_world.h"
#include "sim/event_system.h"
#include "sim/hid_system.h"
#include "sim/registry.h"

namespace sim {

using namespace platform;

struct Devices::Facades {
    std::unique_ptr<Registry> registry;
    std::unique_ptr<EventSystem> eventSystem;
    std::unique_ptr<HidSystem> hidSystem;
    explicit Facades(const std::shared_ptr<World>& w)
        : registry(createRegistry(w)), eventSystem(createEventSystem(w)), hidSystem(createHidSystem(w)) {}
};

// The facades are built from world_, so the class must declare world_ before facades_.
Devices::Devices() : world_(std::make_shared<World>()), facades_(std::make_unique<Facades>(world_)) {}

Devices::~Devices() = default;

// Hands out plain pointers that facades_ still owns, so this object must outlive the platform's
// use of them.
void Devices::fill(platform::Platform& p) {
    p.registry = facades_->registry.get();
    p.eventSystem = facades_->eventSystem.get();
    p.hidSystem = facades_->hidSystem.get();
}

void Devices::defineClass(const std::string& name, const std::string& superclass) {
    std::lock_guard lock(world_->m);
    world_->classes[name] = superclass;
}

// A parent of 0 means the root; an unknown parent returns 0 and uses up no id. The class is
// checked now, so its superclasses must be defined beforehand for the entry to get its HID state
// or USB flag.
EntryId Devices::addEntry(EntryId parent, const std::string& className, Dictionary properties) {
    std::lock_guard lock(world_->m);
    auto p = parent ? world_->find(parent) : world_->root;
    if (!p) return 0;
    auto n = std::make_shared<Node>();
    n->id = world_->nextID++;
    n->cls = className;
    n->props = std::move(properties);
    n->parent = p;
    if (world_->conforms(className, "IOHIDDevice")) {
        n->hid = std::make_shared<HidState>();
        n->hid->node = n;
    }
    n->usb = world_->conforms(className, "IOUSBDevice");
    p->children.push_back(n);
    world_->nodes[n->id] = n;
    // The descriptor is applied before the entry is announced, so listeners don't meet a device
    // whose descriptor is still unread.
    if (n->hid)
        if (const Data* d = dataAt(n->props, "ReportDescriptor")) {
            HidInterface h;
            h.world_ = world_;
            h.state_ = n->hid;
            h.setDescriptor(Data(*d));
        }
    world_->notify(n, kIOFirstMatchNotification);
    world_->publishToClients(n);
    return n->id;
}

void Devices::removeEntry(EntryId entry) {
    std::lock_guard lock(world_->m);
    auto n = world_->find(entry);
    if (!n) return;
    std::vector<std::shared_ptr<Node>> order;
    // Lists children before their parent: A with children B and C gives B, C, A, and terminations
    // go out in that order.
    std::function<void(const std::shared_ptr<Node>&)> collect = [&](const std::shared_ptr<Node>& x) {
        for (auto& c : x->children) collect(c);
        order.push_back(x);
    };
    collect(n);
    if (auto p = n->parent.lock()) {
        auto& siblings = p->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), n), siblings.end());
    }
    // The whole subtree leaves nodes before the first notification, so no listener is told of a
    // removed child while its parent still counts as published.
    for (auto& x : order) {
        x->active = false;
        world_->nodes.erase(x->id);
        if (x->hid) x->hid->gone = true;
    }
    for (auto& x : order) {
        world_->notify(x, kIOTerminatedNotification);
        world_->removeFromClients(x);
    }
    for (auto& x : order) {
        x->children.clear();
        x->parent.reset();
    }
}

bool Devices::exists(EntryId entry) const {
    std::lock_guard lock(world_->m);
    return world_->find(entry) != nullptr;
}

// An entry directly under the root gives 0, the value addEntry takes for the root; an unknown
// entry gives 0 too.
EntryId Devices::parent(EntryId entry) const {
    std::lock_guard lock(world_->m);
    auto n = world_->find(entry);
    auto p = n ? n->parent.lock() : nullptr;
    return p && p != world_->root ? p->id : 0;
}

std::vector<EntryId> Devices::children(EntryId entry) const {
    std::lock_guard lock(world_->m);
    std::vector<EntryId> out;
    if (auto n = world_->find(entry))
        for (auto& c : n->children) out.push_back(c->id);
    return out;
}

std::optional<Value> Devices::property(EntryId entry, const std::string& key) const {
    std::lock_guard lock(world_->m);
    auto n = world_->find(entry);
    if (!n) return std::nullopt;
    return n->property(key);
}

void Devices::setProperty(EntryId entry, const std::string& key, Value value) {
    std::lock_guard lock(world_->m);
    if (auto n = world_->find(entry)) n->props[key] = std::move(value);
}

void Devices::removeProperty(EntryId entry, const std::string& key) {
    std::lock_guard lock(world_->m);
    if (auto n = world_->find(entry)) n->props.erase(key);
}

// Meant for client writes, which Node::writable checks; setProperty above still goes through.
// kIOReturnSuccess lifts the failure.
void Devices::failPropertyWrites(EntryId entry, IOReturn status) {
    std::lock_guard lock(world_->m);
    if (auto n = world_->find(entry)) n->writeFailure = status;
}

void Devices::failIterators(IOReturn status) {
    std::lock_guard lock(world_->m);
    world_->iteratorFailure = status;
}

// Each call makes a new handle with one reference, so two calls add 2 to the entry's count.
IOObject Devices::handle(EntryId entry) {
    std::lock_guard lock(world_->m);
    auto n = world_->find(entry);
    return n ? world_->newHandle(n) : 0;
}

int Devices::references() const {
    std::lock_guard lock(world_->m);
    int total = 0;
    for (auto& [h, handle] : world_->handles) total += handle.refs;
    return total;
}

// A handle keeps its node after removeEntry, so references to a removed entry still count. Entries
// queued in an iterator don't.
int Devices::references(EntryId entry) const {
    std::lock_guard lock(world_->m);
    int total = 0;
    for (auto& [h, handle] : world_->handles)
        if (handle.node && handle.node->id == entry) total += handle.refs;
    return total;
}

// An unknown or non-HID entry gets a fresh state tied to no node, so the interface has a state to
// work on but reaches no entry.
HidInterface Devices::hid(EntryId entry) {
    std::lock_guard lock(world_->m);
    HidInterface h;
    h.world_ = world_;
    auto n = world_->find(entry);
    h.state_ = n && n->hid ? n->hid : std::make_shared<HidState>();
    return h;
}

void Devices::setUsbResponder(EntryId entry, UsbResponder responder) {
    std::lock_guard lock(world_->m);
    if (auto n = world_->find(entry)) n->usbResponder = std::move(responder);
}

std::vector<UsbRequest> Devices::usbRequests(EntryId entry) const {
    std::lock_guard lock(world_->m);
    auto n = world_->find(entry);
    return n ? n->usbRequests : std::vector<UsbRequest>{};
}

// The sim:: is needed because this method's own name hides the free function.
void Devices::setEventSystemProperty(const std::string& key, Value value) {
    sim::setEventSystemProperty(*world_, key, value);
}

int Devices::eventSystemClients() const {
    std::lock_guard lock(world_->m);
    int n = 0;
    for (auto& weak : world_->clients)
        if (!weak.expired()) ++n;
    return n;
}

// Kept as Fixed, so a value without an exact fixed-point form comes back slightly changed; nullopt
// means the key has no value.
std::optional<double> Devices::systemAcceleration(const std::string& key) const {
    std::lock_guard lock(world_->m);
    auto it = world_->accelerations.find(key);
    if (it == world_->accelerations.end()) return std::nullopt;
    return Fix2X(it->second);
}

void Devices::setSystemAcceleration(const std::string& key, double value) {
    std::lock_guard lock(world_->m);
    world_->accelerations[key] = X2Fix(value);
}

// Success erases the key instead of storing it, which ends the failure.
void Devices::failSystemAcceleration(const std::string& key, IOReturn status) {
    std::lock_guard lock(world_->m);
    if (status == kIOReturnSuccess)
        world_->accelerationFailures.erase(key);
    else
        world_->accelerationFailures[key] = status;
}

void Devices::setClickTime(double seconds) {
    std::lock_guard lock(world_->m);
    world_->clickTime = seconds;
}

// Both change under one lock, so a reader holding it can't see a new threshold with the old
// interval.
void Devices::setKeyRepeat(double threshold, double interval) {
    std::lock_guard lock(world_->m);
    world_->repeatThreshold = threshold;
    world_->repeatInterval = interval;
}

void Devices::failHidSystemOpen(bool fail) {
    std::lock_guard lock(world_->m);
    world_->hidSystemOpenFails = fail;
}

// Returns a copy and leaves the list as it is, so a later call includes the earlier events.
std::vector<HidSystemEvent> Devices::postedEvents() const {
    std::lock_guard lock(world_->m);
    return world_->posted;
}

}  // namespace sim
