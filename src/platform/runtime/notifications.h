#pragma once
// The local notification centre: observers by name and object, called on the
// main thread. A post from the main thread reaches the observers before post()
// returns; a post from another thread is handed to the main loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/value.h"
#include "platform/runtime/observer_list.h"

namespace platform {

class RunLoop;

struct Notification {
    std::string name;
    const void* object = nullptr;
    Dictionary userInfo;
};

class NotificationCenter {
public:
    using ObserverId = uint64_t;
    using Handler = std::function<void(const Notification&)>;

    explicit NotificationCenter(RunLoop& mainLoop);
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // An empty name observes every name; a null object every object. The
    // owner (may be null) lets removeObservers(owner) drop all of its entries.
    ObserverId addObserver(const void* owner, std::string name, const void* object, Handler handler);
    void removeObserver(ObserverId id);
    void removeObservers(const void* owner);

    void post(std::string name, const void* object = nullptr, Dictionary userInfo = {});

private:
    struct Filter {
        const void* owner;
        std::string name;
        const void* object;
        bool matches(const Notification& n) const {
            return (name.empty() || name == n.name) && (!object || object == n.object);
        }
    };

    RunLoop& loop_;
    ObserverList<Notification, Filter> observers_;
};

}  // namespace platform
