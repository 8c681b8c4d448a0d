/*
 * Answers registry calls on a shared World of nodes, turning the caller's handles into nodes or
 * iterators. Each public call holds the world's mutex throughout, and the private helpers rely on
 * that. Static iterators run over a list fixed at creation and can be reset. Notification
 * iterators belong to a port, start with the services already present unless they wait for
 * terminations, and are armed by reading them to the end.
 */
#include "sim/registry.h"

#include <algorithm>
#include <functional>

#include "sim/hid_devices.h"
#include "sim/usb_devices.h"

namespace sim {

using namespace platform;

namespace {

// Callers hold numbers, not pointers, so a call looks its handle up afresh and has to answer for
// one that stands for nothing.
class RegistryFacade final : public Registry {
public:
    explicit RegistryFacade(std::shared_ptr<World> w) : w_(std::move(w)) {}

    IOReturn retain(IOObject object) override {
        std::lock_guard lock(w_->m);
        auto it = w_->handles.find(object);
        if (it == w_->handles.end()) return kIOReturnBadArgument;
        // The count belongs to the handle, not to the node behind it.
        ++it->second.refs;
        return kIOReturnSuccess;
    }
    IOReturn release(IOObject object) override {
        std::lock_guard lock(w_->m);
        return w_->dropHandleRef(object);
    }
    bool isEqualTo(IOObject a, IOObject b) override {
        std::lock_guard lock(w_->m);
        auto ha = w_->handles.find(a), hb = w_->handles.find(b);
        if (ha == w_->handles.end() || hb == w_->handles.end()) return false;
        // Compares what the handles stand for, so two different numbers for one node are equal.
        if (ha->second.node) return ha->second.node == hb->second.node;
        // The first test keeps two handles without an iterator from being equal merely because
        // both pointers are null.
        return ha->second.iter && ha->second.iter == hb->second.iter;
    }
    bool conformsTo(IOObject object, std::string_view cls) override {
        std::lock_guard lock(w_->m);
        auto n = w_->nodeOf(object);
        return n && w_->conforms(n->cls, cls);
    }
    std::optional<std::string> className(IOObject object) override {
        std::lock_guard lock(w_->m);
        if (auto n = w_->nodeOf(object)) return n->cls;
        // An iterator is an object too and has a class name, though it has no node.
        if (w_->iterOf(object)) return std::string("IOUserIterator");
        return std::nullopt;
    }
    IOReturn entryID(IOObject entry, uint64_t* id) override {
        std::lock_guard lock(w_->m);
        auto n = w_->nodeOf(entry);
        // A bad handle sets the id to 0 instead of leaving an old value; a null id is allowed and
        // skipped.
        if (id) *id = n ? n->id : 0;
        return n ? kIOReturnSuccess : kIOReturnBadArgument;
    }
    std::optional<Value> property(IOObject entry, std::string_view key) override {
        std::lock_guard lock(w_->m);
        auto n = w_->nodeOf(entry);
        if (!n) return std::nullopt;
        return n->property(key);
    }
    std::optional<Value> searchProperty(IOObject entry, std::string_view key, uint32_t options) override {
        std::lock_guard lock(w_->m);
        auto n = w_->nodeOf(entry);
        if (!n) return std::nullopt;
        // The entry's own value wins. After it the walk order decides, so in a recursive search
        // through parents the nearest ancestor with the key answers.
        if (auto it = n->props.find(key); it != n->props.end()) return it->second;
        for (auto& other : walk(n, options))
            if (auto it = other->props.find(key); it != other->props.end()) return it->second;
        return std::nullopt;
    }
    IOReturn properties(IOObject entry, Dictionary* out) override {
        std::lock_guard lock(w_->m);
        auto n = w_->nodeOf(entry);
        if (!n || !out) return kIOReturnBadArgument;
        *out = n->props;
        return kIOReturnSuccess;
    }
    IOReturn setProperty(IOObject entry, std::string_view key, const Value& value) override {
        std::lock_guard lock(w_->m);
        auto n = w_->nodeOf(entry);
        if (!n) return kIOReturnBadArgument;
        // A stale handle, an inactive node and a forced write failure are told apart in this
        // order, and the property changes only when all three checks pass.
        if (!n->active) return kIOReturnNoDevice;
        if (n->writeFailure != kIOReturnSuccess) return n->writeFailure;
        n->props[std::string(key)] = value;
        return kIOReturnSuccess;
    }
    IOReturn parentEntry(IOObject entry, IOObject* parent) override {
        std::lock_guard lock(w_->m);
        // Cleared first, so no failing path leaves an old handle in the caller's variable.
        if (parent) *parent = 0;
        auto n = w_->nodeOf(entry);
        if (!n || !parent) return kIOReturnBadArgument;
        auto p = n->parent.lock();
        // The world's root is not shown to callers: a climb ends at the nodes directly below it,
        // as it does when the parent is gone.
        if (!p || p == w_->root) return kIOReturnNoDevice;
        *parent = w_->newHandle(p);
        return kIOReturnSuccess;
    }
    IOReturn createIterator(IOObject entry, uint32_t options, IOObject* iterator) override {
        std::lock_guard lock(w_->m);
        if (iterator) *iterator = 0;
        auto n = w_->nodeOf(entry);
        if (!n || !iterator) return kIOReturnBadArgument;
        if (w_->iteratorFailure != kIOReturnSuccess) return w_->iteratorFailure;
        *iterator = staticIterator(walk(n, options));
        return kIOReturnSuccess;
    }
    IOObject iteratorNext(IOObject iterator) override {
        std::lock_guard lock(w_->m);
        auto it = w_->iterOf(iterator);
        if (!it) return 0;
        if (it->items.empty()) {
            // Arming takes the call that returns 0, not the one that returns the last item: with
            // one service present, the first call gives it and the second arms the iterator.
            if (it->notification) it->armed = true;
            return 0;
        }
        auto n = it->items.front();
        it->items.pop_front();
        return w_->newHandle(n);
    }
    void iteratorReset(IOObject iterator) override {
        std::lock_guard lock(w_->m);
        // Refills from the full list. A notification iterator is left alone, as its items are used
        // up once and it has no such list.
        if (auto it = w_->iterOf(iterator); it && !it->notification) it->items.assign(it->all.begin(), it->all.end());
    }
    bool iteratorIsValid(IOObject iterator) override {
        std::lock_guard lock(w_->m);
        return w_->iterOf(iterator) != nullptr;
    }
    IOObject getMatchingService(const Dictionary& matching) override {
        std::lock_guard lock(w_->m);
        for (auto& [id, n] : w_->nodes)
            if (w_->matches(*n, matching)) return w_->newHandle(n);
        return 0;
    }
    IOReturn getMatchingServices(const Dictionary& matching, IOObject* iterator) override {
        std::lock_guard lock(w_->m);
        if (!iterator) return kIOReturnBadArgument;
        // Finding nothing is still a success: the caller gets an empty iterator, whose first
        // iteratorNext returns 0.
        std::vector<std::shared_ptr<Node>> found;
        for (auto& [id, n] : w_->nodes)
            if (w_->matches(*n, matching)) found.push_back(n);
        *iterator = staticIterator(std::move(found));
        return kIOReturnSuccess;
    }
    NotificationPort createNotificationPort() override {
        std::lock_guard lock(w_->m);
        const NotificationPort p = w_->nextPort;
        w_->nextPort += 0x40;
        // The index expression inserts the port's entry, without which the other port calls would
        // reject the number.
        w_->ports[p];
        return p;
    }
    IOReturn scheduleNotificationPort(NotificationPort port) override {
        std::lock_guard lock(w_->m);
        auto p = w_->ports.find(port);
        if (p == w_->ports.end()) return kIOReturnBadArgument;
        p->second.scheduled = true;
        // Moved out so the loop below runs over its own list, whatever fire does to the port's.
        // The clear gives the moved-from list a known empty state.
        auto waiting = std::move(p->second.waiting);
        p->second.waiting.clear();
        for (IOObject it : waiting) w_->fire(it, port);
        return kIOReturnSuccess;
    }
    void unscheduleNotificationPort(NotificationPort port) override {
        std::lock_guard lock(w_->m);
        // Only the flag changes: registered notifications and waiting iterators stay for a later
        // scheduling.
        if (auto p = w_->ports.find(port); p != w_->ports.end()) p->second.scheduled = false;
    }
    void destroyNotificationPort(NotificationPort port) override {
        std::lock_guard lock(w_->m);
        auto p = w_->ports.find(port);
        if (p == w_->ports.end()) return;
        // Notifications still registered stop; their iterators stay handles
        // for the caller to release.
        for (IOObject h : p->second.notifications)
            if (auto it = w_->iterOf(h)) {
                // A handle that no longer names an iterator is passed over.
                it->notification = false;
                it->callback = nullptr;
            }
        w_->ports.erase(p);
    }
    IOReturn addMatchingNotification(NotificationPort port, std::string_view type, const Dictionary& matching,
                                     ServiceNotification callback, IOObject* iterator) override {
        std::lock_guard lock(w_->m);
        if (iterator) *iterator = 0;
        auto p = w_->ports.find(port);
        if (p == w_->ports.end() || !iterator) return kIOReturnBadArgument;
        if (type != kIOFirstMatchNotification && type != kIOPublishNotification && type != kIOTerminatedNotification)
            return kIOReturnUnsupported;
        auto it = std::make_shared<Iter>();
        it->notification = true;
        it->port = port;
        // A publish notification is stored as a first-match one, so from here on the two types are
        // treated alike.
        it->type = std::string(type == kIOPublishNotification ? kIOFirstMatchNotification : type);
        it->matching = matching;
        it->callback = std::move(callback);
        // Services already present go into the iterator at once, and the caller has to read them
        // out to arm it. A termination iterator starts empty, since nothing present has
        // terminated.
        if (type != kIOTerminatedNotification)
            for (auto& [id, n] : w_->nodes)
                if (w_->matches(*n, matching)) it->items.push_back(n);
        *iterator = w_->newHandle(nullptr, it);
        // The port keeps the handle so that destroyNotificationPort can find the iterator and drop
        // its callback.
        p->second.notifications.push_back(*iterator);
        return kIOReturnSuccess;
    }
    std::shared_ptr<HidDevice> createHidDevice(IOObject service) override {
        std::lock_guard lock(w_->m);
        auto n = w_->nodeOf(service);
        // Only an active node with a HID side gives a device; any other handle gives nullptr.
        if (!n || !n->hid || !n->active) return nullptr;
        // The device gets a handle made for it, not the caller's own.
        return sim::createHidDevice(w_, n, w_->newHandle(n));
    }
    std::shared_ptr<UsbDevice> createUsbDevice(IOObject service) override {
        std::lock_guard lock(w_->m);
        auto n = w_->nodeOf(service);
        if (!n || !n->usb || !n->active) return nullptr;
        return sim::createUsbDevice(w_, n, w_->newHandle(n));
    }

private:
    // Under the lock: ancestors nearest first, or descendants depth first.
    std::vector<std::shared_ptr<Node>> walk(const std::shared_ptr<Node>& n, uint32_t options) {
        std::vector<std::shared_ptr<Node>> out;
        const bool recursive = options & kIORegistryIterateRecursively;
        if (options & kIORegistryIterateParents) {
            // For a device below a hub below a controller under the root, a recursive walk gives
            // the hub, then the controller; otherwise just the hub. The parent links are weak, so
            // an expired one ends the climb.
            for (auto p = n->parent.lock(); p && p != w_->root; p = p->parent.lock()) {
                out.push_back(p);
                if (!recursive) break;
            }
            return out;
        }
        // A std::function, because the lambda has to call itself. A child goes in before its own
        // children: with a (holding a1) and b below the entry, the result is a, a1, b, or a, b
        // when not recursive.
        std::function<void(const std::shared_ptr<Node>&)> down = [&](const std::shared_ptr<Node>& x) {
            for (auto& c : x->children) {
                out.push_back(c);
                if (recursive) down(c);
            }
        };
        down(n);
        return out;
    }
    IOObject staticIterator(std::vector<std::shared_ptr<Node>> list) {
        auto it = std::make_shared<Iter>();
        // The full list is kept for iteratorReset, while iteratorNext uses up the copy in items.
        it->all = std::move(list);
        it->items.assign(it->all.begin(), it->all.end());
        return w_->newHandle(nullptr, it);
    }

    std::shared_ptr<World> w_;
};

}  // namespace

// The registry shares ownership of the world, which therefore lives at least as long as it does.
std::unique_ptr<Registry> createRegistry(std::shared_ptr<World> w) {
    return std::make_unique<RegistryFacade>(std::move(w));
}

}  // namespace sim
