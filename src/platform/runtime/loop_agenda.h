#pragma once
// The bookkeeping of a run loop, shared by the real loop and the simulated
// one: timers and delayed performs ordered by (date, arming order), posted
// work, and file-descriptor sources. Not thread-safe: its owner holds a lock
// around every call, and runPass releases that lock around each callback.

#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/runtime/run_loop.h"

namespace platform {

// Seconds to whole nanoseconds (clamped, NaN as 0), so that dates compare
// exactly whatever sums of decimal fractions produced them.
int64_t secondsToNanos(double seconds);
double nanosToSeconds(int64_t nanos);

class LoopAgenda;

// RunLoop::runSync for a loop keeping its agenda under mutex, from a thread
// other than the loop's: posts the work, wakes the loop (called unlocked) and
// waits on done, which the loop's stop() also notifies.
bool runSyncOnLoop(LoopAgenda& agenda, std::mutex& mutex, std::condition_variable& done,
                   const std::atomic<bool>& stopped, const std::function<void()>& wake,
                   const std::function<void()>& work);

class LoopAgenda {
public:
    using Fn = std::function<void()>;

    // interval: nullopt one-shot; <= 0 stays valid and disarmed after firing.
    TimerId addTimer(std::optional<int64_t> date, std::optional<int64_t> interval, Fn fire);
    void setFireDate(TimerId id, std::optional<int64_t> date);
    std::optional<int64_t> fireDate(TimerId id) const;
    void invalidate(TimerId id);
    bool isValid(TimerId id) const;

    void performAt(int64_t date, PerformKey key, Fn work);
    void cancelPerform(const PerformKey& key);
    void cancelPerforms(const void* target);
    bool hasPendingPerform(const PerformKey& key) const;

    void post(Fn work) { posted_.push_back(std::move(work)); }
    bool hasPosted() const { return !posted_.empty(); }
    // Empties the posted work; the caller destroys it after unlocking, since
    // captured state may post again when it goes.
    std::vector<Fn> takePosted() { return std::exchange(posted_, {}); }

    SourceId addSource(int fd, short events, std::function<void(short)> ready);
    void setSourceEvents(SourceId id, short events);
    void removeSource(SourceId id);
    bool hasSources() const { return !sources_.empty(); }
    // The sources as poll entries, in the order of ids.
    std::vector<pollfd> pollEntries(std::vector<SourceId>& ids) const;

    std::optional<int64_t> nextDate() const;
    // Posted work or a timer due at now.
    bool hasDueWork(int64_t now) const;

    // One pass: the work posted before the pass, then every timer and perform
    // due at now() and armed before the pass, in order. The lock is released
    // around each callback; the pass ends early once stopped is set.
    void runPass(std::unique_lock<std::mutex>& lock, const std::function<int64_t()>& now,
                 const std::atomic<bool>& stopped);
    // Calls the sources whose entries (from pollEntries) report events.
    void dispatchSources(std::unique_lock<std::mutex>& lock, const std::vector<SourceId>& ids,
                         const std::vector<pollfd>& entries);

private:
    struct Timer {
        std::optional<int64_t> date;
        uint64_t seq = 0;
        std::optional<int64_t> interval;
        std::shared_ptr<Fn> fire;
        std::optional<PerformKey> perform;
    };
    using Slot = std::tuple<int64_t, uint64_t, TimerId>;
    void arm(TimerId id, Timer& t, std::optional<int64_t> date);
    void disarm(TimerId id, Timer& t);
    // Takes the next due callback armed before mark.
    std::shared_ptr<Fn> takeDue(int64_t now, uint64_t mark);

    std::unordered_map<TimerId, Timer> timers_;
    std::set<Slot> schedule_;
    std::vector<Fn> posted_;
    struct Source {
        int fd;
        short events;
        std::shared_ptr<std::function<void(short)>> ready;
    };
    std::map<SourceId, Source> sources_;
    TimerId nextId_ = 1;
    SourceId nextSource_ = 1;
    uint64_t seq_ = 0;
};

}  // namespace platform
