#pragma once
// The observers of a notification centre and their delivery, shared by the
// local and the distributed centres. Handlers run without the list's lock, so
// an observer may add or remove observers (itself included) while it is
// called; one removed by an earlier observer of the same delivery is not
// called.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

// Filter says which notifications an observer receives:
// bool Filter::matches(const Note&) const.
template <class Note, class Filter>
class ObserverList {
public:
    using Id = uint64_t;
    using Handler = std::function<void(const Note&)>;

    Id add(Filter filter, Handler handler) {
        std::lock_guard lock(mutex_);
        const Id id = next_++;
        entries_.emplace(id, Entry{std::move(filter), std::make_shared<Handler>(std::move(handler))});
        return id;
    }

    void remove(Id id) {
        std::lock_guard lock(mutex_);
        entries_.erase(id);
    }

    // Removes every observer whose filter satisfies drop(filter).
    template <class Drop>
    void removeIf(Drop drop) {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const auto& entry) { return drop(entry.second.filter); });
    }

    // Calls every matching observer, in the order they were added.
    void deliver(const Note& n) {
        std::vector<std::pair<Id, std::shared_ptr<Handler>>> matching;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [id, entry] : entries_)
                if (entry.filter.matches(n)) matching.emplace_back(id, entry.handler);
        }
        for (auto& [id, handler] : matching) {
            {
                std::lock_guard lock(mutex_);
                if (!entries_.count(id)) continue;
            }
            (*handler)(n);
        }
    }

private:
    struct Entry {
        Filter filter;
        std::shared_ptr<Handler> handler;
    };
    std::mutex mutex_;
    std::map<Id, Entry> entries_;
    Id next_ = 1;
};

}  // namespace platform
