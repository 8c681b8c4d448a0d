/*
 * Keeps observers filtered by name and object and delivers posts on the main thread: at once when
 * posted there, otherwise through the loop's posted work, which a stopped loop drops.
 */
#include "platform/runtime/notifications.h"

#include "platform/runtime/run_loop.h"

namespace platform {

NotificationCenter::NotificationCenter(RunLoop& mainLoop) : loop_(mainLoop) {}

NotificationCenter::ObserverId NotificationCenter::addObserver(const void* owner, std::string name, const void* object,
                                                               Handler handler) {
    return observers_.add(Filter{owner, std::move(name), object}, std::move(handler));
}

void NotificationCenter::removeObserver(ObserverId id) { observers_.remove(id); }

void NotificationCenter::removeObservers(const void* owner) {
    observers_.removeIf([&](const Filter& f) { return f.owner == owner; });
}

void NotificationCenter::post(std::string name, const void* object, Dictionary userInfo) {
    Notification n{std::move(name), object, std::move(userInfo)};
    if (loop_.isMainThread()) {
        observers_.deliver(n);
    } else {
        // The closure owns the name and user info, but object stays a bare pointer; observers are
        // matched at delivery, not now.
        loop_.post([this, n = std::move(n)] { observers_.deliver(n); });
    }
}

}  // namespace platform
