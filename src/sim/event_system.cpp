/*
 * Lets clients list the event services of the simulated device world, use their properties, and
 * hear of arrivals, removals and changes of system-wide properties. The facade makes each client
 * and enters it weakly in the world's list, which is walked when a node is published or removed or
 * a system property is set. A client does not call back on the spot: it posts to the main loop,
 * where the registration is checked again under the world's lock and the callback then runs
 * without it. Clients and service clients hold the world weakly, so their calls into it come to
 * nothing once it is gone.
 */
#include "sim/event_system.h"

#include <map>

namespace sim {

using namespace platform;

// Ties a node to the client that handed it out. The node is held strongly, so its id can be read
// after the entry has left the world; property access also needs the world, whose lock guards it.
class ServiceClientImpl final : public ServiceClient {
public:
    ServiceClientImpl(std::weak_ptr<World> w, std::shared_ptr<Node> n) : node_(std::move(n)), world_(std::move(w)) {}
    uint64_t registryID() override { return node_->id; }
    std::optional<Value> copyProperty(std::string_view key) override {
        auto w = world_.lock();
        if (!w) return std::nullopt;
        std::lock_guard lock(w->m);
        return node_->property(key);
    }
    bool setProperty(std::string_view key, const Value& value) override {
        auto w = world_.lock();
        if (!w) return false;
        std::lock_guard lock(w->m);
        if (!node_->writable()) return false;
        node_->props[std::string(key)] = value;
        return true;
    }
    bool conformsTo(uint32_t page, uint32_t usage) override {
        auto w = world_.lock();
        if (!w) return false;
        std::lock_guard lock(w->m);
        return World::conformsTo(*node_, page, usage);
    }
    void registerRemovalCallback(ServiceCallback cb) override {
        auto w = world_.lock();
        if (!w) return;
        std::lock_guard lock(w->m);
        removal_ = std::move(cb);
    }

    std::shared_ptr<Node> node_;
    ServiceCallback removal_;
    // Set under the world's lock by the first removal notice that gets through, so the callback
    // runs at most once per service client.
    bool removalFired = false;

private:
    std::weak_ptr<World> world_;
};

class ClientImpl final : public EventSystemClient, public std::enable_shared_from_this<ClientImpl> {
public:
    explicit ClientImpl(std::weak_ptr<World> w) : world_(std::move(w)) {}

    void setMatching(const Array& matchings) override {
        with([&](World&) {
            matching_ = matchings;
            hasMatching_ = true;
        });
    }
    void scheduleWithRunLoop() override {
        with([&](World&) { scheduled_ = true; });
    }
    void unscheduleFromRunLoop() override {
        with([&](World&) { scheduled_ = false; });
    }
    // Only stores the callback. Services already present are not announced through it; the caller
    // gets those from copyServices.
    void registerDeviceMatchingCallback(ServiceCallback cb) override {
        with([&](World&) { matchingCallback_ = std::move(cb); });
    }
    void unregisterDeviceMatchingCallback() override {
        with([&](World&) { matchingCallback_ = nullptr; });
    }
    std::vector<ServiceClientRef> copyServices() override {
        std::vector<ServiceClientRef> out;
        with([&](World& w) {
            for (auto& [id, node] : w.nodes)
                if (follows(w, *node)) out.push_back(serviceFor(node));
        });
        return out;
    }
    std::optional<Value> copyProperty(std::string_view key) override {
        std::optional<Value> v;
        with([&](World& w) {
            if (auto it = w.esProperties.find(key); it != w.esProperties.end()) v = it->second;
        });
        return v;
    }
    bool setProperty(std::string_view key, const Value& value) override {
        auto w = world_.lock();
        if (!w) return false;
        setSystemProperty(*w, std::string(key), value);
        return true;
    }
    void registerPropertyChangedCallback(std::string_view key, PropertyChangedCallback cb) override {
        with([&](World&) { propertyCallbacks_[std::string(key)] = std::move(cb); });
    }
    void unregisterPropertyChangedCallback(std::string_view key) override {
        with([&](World&) { propertyCallbacks_.erase(std::string(key)); });
    }

    // Under the world's lock.
    bool follows(const World& w, const Node& n) const {
        if (!n.active || !w.conforms(n.cls, "IOHIDEventService")) return false;
        // With no matching ever set the client follows each active event service; with an empty
        // array set it follows none, as the loop below finds nothing that accepts the node.
        if (!hasMatching_) return true;
        // One accepting dictionary is enough, and entries that are not dictionaries are skipped.
        for (const Value& v : matching_)
            if (const Dictionary* d = v.dictionary(); d && w.matches(n, *d)) return true;
        return false;
    }
    // Answers the same object for a node each time, so a removal callback registered on a
    // reference from copyServices is the one that removed() finds later.
    std::shared_ptr<ServiceClientImpl> serviceFor(const std::shared_ptr<Node>& node) {
        auto& sc = services_[node->id];
        if (!sc) sc = std::make_shared<ServiceClientImpl>(world_, node);
        return sc;
    }
    std::shared_ptr<ServiceClientImpl> existing(uint64_t id) {
        auto it = services_.find(id);
        return it == services_.end() ? nullptr : it->second;
    }
    // Creates the service client now, under the caller's lock, and leaves the callback to the main
    // loop. The job holds the client weakly, so a pending notice does not keep it alive.
    void published(World& w, const std::shared_ptr<Node>& node) {
        if (!matchingCallback_ || !follows(w, *node)) return;
        auto sc = serviceFor(node);
        postToMain([weak = weak_from_this(), wk = world_, sc] {
            auto self = weak.lock();
            auto world = wk.lock();
            if (!self || !world) return;
            ServiceCallback cb;
            {
                std::lock_guard lock(world->m);
                // Scheduling is tested here and not when posting: a client scheduled between the
                // publish and this pass is still told, and one that unregistered in between is
                // not.
                if (!self->scheduled_ || !self->matchingCallback_) return;
                cb = self->matchingCallback_;
            }
            cb(sc);
        });
    }
    // Concerns only services this client has already handed out or announced. It does not ask
    // follows() again, since the node may be inactive or the matching changed by now.
    void removed(const std::shared_ptr<Node>& node) {
        auto sc = existing(node->id);
        if (!sc) return;
        postToMain([weak = weak_from_this(), wk = world_, sc] {
            auto self = weak.lock();
            auto world = wk.lock();
            if (!self || !world) return;
            ServiceCallback cb;
            {
                std::lock_guard lock(world->m);
                // A callback registered after the removal but before this pass still counts. An
                // unscheduled client returns before the flag is set.
                if (!self->scheduled_ || !sc->removal_ || sc->removalFired) return;
                sc->removalFired = true;
                cb = sc->removal_;
            }
            cb(sc);
        });
    }
    void propertyChanged(const std::string& key, const Value& value) {
        if (!propertyCallbacks_.count(key)) return;
        // Key and value are copied into the job, so two changes before one pass give two
        // callbacks, each with its own value.
        postToMain([weak = weak_from_this(), wk = world_, key, value] {
            auto self = weak.lock();
            auto world = wk.lock();
            if (!self || !world) return;
            PropertyChangedCallback cb;
            {
                std::lock_guard lock(world->m);
                auto it = self->propertyCallbacks_.find(key);
                if (!self->scheduled_ || it == self->propertyCallbacks_.end()) return;
                cb = it->second;
            }
            cb(key, value);
        });
    }

    // Takes the world's lock itself, which is why setProperty calls it directly and not through
    // with(). The old value is not compared: setting an equal one notifies too, including the
    // client that set it.
    static void setSystemProperty(World& w, const std::string& key, const Value& value) {
        std::lock_guard lock(w.m);
        w.esProperties[key] = value;
        for (auto& weak : w.clients)
            if (auto c = weak.lock()) c->propertyChanged(key, value);
    }

private:
    template <class F>
    void with(F&& f) {
        auto w = world_.lock();
        if (!w) return;
        std::lock_guard lock(w->m);
        f(*w);
    }

    std::weak_ptr<World> world_;
    Array matching_;
    bool hasMatching_ = false;
    bool scheduled_ = false;
    ServiceCallback matchingCallback_;
    std::map<uint64_t, std::shared_ptr<ServiceClientImpl>> services_;
    std::map<std::string, PropertyChangedCallback> propertyCallbacks_;
};

void World::publishToClients(const std::shared_ptr<Node>& node) {
    for (auto& weak : clients)
        if (auto c = weak.lock()) c->published(*this, node);
}

void World::removeFromClients(const std::shared_ptr<Node>& node) {
    for (auto& weak : clients)
        if (auto c = weak.lock()) c->removed(node);
}

namespace {

class EventSystemFacade final : public EventSystem {
public:
    explicit EventSystemFacade(std::shared_ptr<World> w) : w_(std::move(w)) {}
    std::shared_ptr<EventSystemClient> createClient() override {
        auto c = std::make_shared<ClientImpl>(w_);
        std::lock_guard lock(w_->m);
        // The world's list does not own the client: it lives as long as the caller's reference,
        // and the walks above skip expired entries.
        w_->clients.push_back(c);
        return c;
    }

private:
    std::shared_ptr<World> w_;
};

}  // namespace

std::unique_ptr<EventSystem> createEventSystem(std::shared_ptr<World> w) {
    return std::make_unique<EventSystemFacade>(std::move(w));
}

void setEventSystemProperty(World& w, const std::string& key, const Value& value) {
    ClientImpl::setSystemProperty(w, key, value);
}

}  // namespace sim
