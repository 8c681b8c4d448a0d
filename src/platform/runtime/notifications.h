#pragma once
// The local notification centre: observers by name and object, called on the
// main thread. A post from the main thread reaches the observers before post()
// returns; a post from another thread is handed to the main loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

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
    struct Entry {
        ObserverId id;
        const void* owner;
        std::string name;
        const void* object;
        std::shared_ptr<Handler> handler;
    };
    void deliver(const Notification& n);

    RunLoop& loop_;
    std::mutex mutex_;
    std::vector<Entry> entries_;
    ObserverId next_ = 1;
};

}  // namespace platform
