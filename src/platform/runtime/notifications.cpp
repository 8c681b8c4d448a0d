#include "platform/runtime/notifications.h"

#include "platform/runtime/run_loop.h"

namespace platform {

NotificationCenter::NotificationCenter(RunLoop& mainLoop) : loop_(mainLoop) {}

NotificationCenter::ObserverId NotificationCenter::addObserver(const void* owner, std::string name,
                                                               const void* object, Handler handler) {
    std::lock_guard lock(mutex_);
    ObserverId id = next_++;
    entries_.push_back(Entry{id, owner, std::move(name), object, std::make_shared<Handler>(std::move(handler))});
    return id;
}

void NotificationCenter::removeObserver(ObserverId id) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.id == id; });
}

void NotificationCenter::removeObservers(const void* owner) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.owner == owner; });
}

void NotificationCenter::post(std::string name, const void* object, Dictionary userInfo) {
    Notification n{std::move(name), object, std::move(userInfo)};
    if (loop_.isMainThread()) {
        deliver(n);
    } else {
        loop_.post([this, n = std::move(n)] { deliver(n); });
    }
}

void NotificationCenter::deliver(const Notification& n) {
    std::vector<std::pair<ObserverId, std::shared_ptr<Handler>>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& e : entries_)
            if ((e.name.empty() || e.name == n.name) && (!e.object || e.object == n.object))
                matching.emplace_back(e.id, e.handler);
    }
    for (auto& [id, handler] : matching) {
        // An observer removed by an earlier one in this delivery is not called.
        bool still = false;
        {
            std::lock_guard lock(mutex_);
            for (const Entry& e : entries_) still = still || e.id == id;
        }
        if (still) (*handler)(n);
    }
}

}  // namespace platform
