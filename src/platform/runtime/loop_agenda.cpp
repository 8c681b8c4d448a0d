/*
 * Holds a run loop's pending work: posted functions, timers, keyed performs and polled
 * descriptors. Timers and performs share one table, and an ordered schedule of date, sequence
 * number and id tells which is due first. A pass runs the posted work, then the due timers;
 * descriptor callbacks are dispatched separately. Callbacks run with the lock released, so they
 * may change the agenda, and each is held by a local or shared pointer while it runs.
 */
#include "platform/runtime/loop_agenda.h"

#include <cmath>
#include <limits>

#include "platform/platform.h"
#include "platform/runtime/clock.h"

namespace platform {

// NaN gives 0 and infinities clamp to ±4.0e18. Two clamped values still add up to 8.0e18, below
// the int64_t limit of about 9.22e18.
int64_t secondsToNanos(double seconds) {
    if (std::isnan(seconds)) return 0;
    // Far enough for "never" yet far from overflow when intervals are added.
    constexpr double kLimit = 4.0e18 / 1e9;
    if (seconds >= kLimit) return static_cast<int64_t>(4.0e18);
    if (seconds <= -kLimit) return static_cast<int64_t>(-4.0e18);
    return std::llround(seconds * 1e9);
}

// Splitting first keeps the fraction precise for large counts. Division truncates toward zero and
// the remainder keeps the sign, so -1500000000 gives -1 + -0.5 = -1.5.
double nanosToSeconds(int64_t nanos) {
    return static_cast<double>(nanos / 1000000000) + static_cast<double>(nanos % 1000000000) / 1e9;
}

// --- RunLoop conveniences, on the installed clock.

TimerId RunLoop::addTimerAfter(double delay, std::function<void()> fire) {
    return addTimer(clock().uptime() + delay, std::nullopt, std::move(fire));
}

void RunLoop::setFireIn(TimerId timer, double delay) { setFireDate(timer, clock().uptime() + delay); }

void RunLoop::runFor(double seconds) { runUntil(clock().uptime() + seconds); }

// --- LoopAgenda

void LoopAgenda::arm(TimerId id, Timer& t, std::optional<int64_t> date) {
    // Must come before date and seq change: the old slot is found by those very values, and would
    // otherwise stay in the schedule.
    disarm(id, t);
    t.date = date;
    // A fresh number on each arming orders equal dates by when they were armed, and lets a pass
    // recognise what was armed after it began.
    t.seq = ++seq_;
    // Without a date the timer stays registered but cannot come due until it is given one.
    if (date) schedule_.emplace(*date, t.seq, id);
}

void LoopAgenda::disarm(TimerId id, Timer& t) {
    if (t.date) schedule_.erase(Slot{*t.date, t.seq, id});
    t.date.reset();
}

TimerId LoopAgenda::addTimer(std::optional<int64_t> date, std::optional<int64_t> interval, Fn fire) {
    TimerId id = nextId_++;
    Timer& t = timers_[id];
    t.interval = interval;
    t.fire = std::make_shared<Fn>(std::move(fire));
    arm(id, t, date);
    return id;
}

void LoopAgenda::setFireDate(TimerId id, std::optional<int64_t> date) {
    auto it = timers_.find(id);
    // Performs live in the same table but are managed by key, so the calls that take a timer id
    // treat them as unknown.
    if (it == timers_.end() || it->second.perform) return;
    arm(id, it->second, date);
}

std::optional<int64_t> LoopAgenda::fireDate(TimerId id) const {
    auto it = timers_.find(id);
    if (it == timers_.end()) return std::nullopt;
    return it->second.date;
}

void LoopAgenda::invalidate(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end() || it->second.perform) return;
    disarm(id, it->second);
    timers_.erase(it);
}

bool LoopAgenda::isValid(TimerId id) const {
    auto it = timers_.find(id);
    return it != timers_.end() && !it->second.perform;
}

void LoopAgenda::performAt(int64_t date, PerformKey key, Fn work) {
    // A pending perform with an equal key is replaced, not joined. This reads the key, so it must
    // precede the move below.
    cancelPerform(key);
    TimerId id = nextId_++;
    Timer& t = timers_[id];
    t.fire = std::make_shared<Fn>(std::move(work));
    t.perform = std::move(key);
    arm(id, t, date);
}

void LoopAgenda::cancelPerform(const PerformKey& key) {
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->second.perform && *it->second.perform == key) {
            disarm(it->first, it->second);
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
}

void LoopAgenda::cancelPerforms(const void* target) {
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->second.perform && it->second.perform->target == target) {
            disarm(it->first, it->second);
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
}

bool LoopAgenda::hasPendingPerform(const PerformKey& key) const {
    for (const auto& [id, t] : timers_)
        if (t.perform && *t.perform == key) return true;
    return false;
}

SourceId LoopAgenda::addSource(int fd, short events, std::function<void(short)> ready) {
    SourceId id = nextSource_++;
    sources_[id] = Source{fd, events, std::make_shared<std::function<void(short)>>(std::move(ready))};
    return id;
}

void LoopAgenda::setSourceEvents(SourceId id, short events) {
    auto it = sources_.find(id);
    if (it != sources_.end()) it->second.events = events;
}

void LoopAgenda::removeSource(SourceId id) { sources_.erase(id); }

// Fills ids in step with the returned entries: ids[i] owns entry i, which dispatchSources relies
// on after the poll.
std::vector<pollfd> LoopAgenda::pollEntries(std::vector<SourceId>& ids) const {
    std::vector<pollfd> out;
    ids.clear();
    for (const auto& [id, s] : sources_) {
        ids.push_back(id);
        out.push_back(pollfd{s.fd, s.events, 0});
    }
    return out;
}

std::optional<int64_t> LoopAgenda::nextDate() const {
    if (schedule_.empty()) return std::nullopt;
    return std::get<0>(*schedule_.begin());
}

bool LoopAgenda::hasDueWork(int64_t now) const {
    if (!posted_.empty()) return true;
    auto next = nextDate();
    return next && *next <= now;
}

// Takes at most one due timer and settles its next state before the caller runs it, so a callback
// that moves or invalidates its own timer has the last word. Returns null when nothing armed up to
// mark is due.
std::shared_ptr<LoopAgenda::Fn> LoopAgenda::takeDue(int64_t now, uint64_t mark) {
    for (auto it = schedule_.begin(); it != schedule_.end() && std::get<0>(*it) <= now; ++it) {
        // Armed during this pass: left for a later one, so a timer that keeps re-arming itself in
        // the past cannot hold the pass forever.
        if (std::get<1>(*it) > mark) continue;
        TimerId id = std::get<2>(*it);
        Timer& t = timers_.at(id);
        // This copy keeps the function alive when the entry is erased below.
        std::shared_ptr<Fn> fire = t.fire;
        int64_t date = *t.date;
        if (!t.interval || t.perform) {
            disarm(id, t);
            timers_.erase(id);
        } else if (*t.interval <= 0) {
            // A repeating timer without a positive interval fires once and then stays valid but
            // undated, until setFireDate arms it again.
            disarm(id, t);
        } else {
            int64_t step = *t.interval;
            int64_t next = date + step;
            // Missed firings collapse into one while the original rhythm is kept: date 100, step
            // 30 and now 170 give 100 + 30 * (70 / 30 + 1) = 190.
            if (next <= now) next = date + step * ((now - date) / step + 1);
            arm(id, t, next);
        }
        return fire;
    }
    return nullptr;
}

// Entered and left with the lock held. The time is read again for each timer, so one armed earlier
// that comes due during the pass still fires in it.
void LoopAgenda::runPass(std::unique_lock<std::mutex>& lock, const std::function<int64_t()>& now,
                         const std::atomic<bool>& stopped) {
    // Taken before the posted work runs, so timers which that work arms wait for a later pass too.
    uint64_t mark = seq_;
    std::vector<Fn> posted;
    // Work posted from now on lands in the emptied list and waits for the next pass.
    posted.swap(posted_);
    for (auto& work : posted) {
        if (stopped) {
            // What the stop left here goes unlocked too.
            lock.unlock();
            posted.clear();
            lock.lock();
            return;
        }
        lock.unlock();
        work();
        // Destroyed outside the lock: captured state may post again.
        work = nullptr;
        lock.lock();
    }
    while (!stopped) {
        std::shared_ptr<Fn> fire = takeDue(now(), mark);
        if (!fire) break;
        lock.unlock();
        (*fire)();
        // This may be the last reference, so the captures are destroyed while the lock is free.
        fire.reset();
        lock.lock();
    }
}

void LoopAgenda::dispatchSources(std::unique_lock<std::mutex>& lock, const std::vector<SourceId>& ids,
                                 const std::vector<pollfd>& entries) {
    for (size_t i = 0; i < ids.size() && i < entries.size(); ++i) {
        if (entries[i].revents == 0) continue;
        // Looked up by id, not descriptor: ids are not handed out twice, so a source added
        // meanwhile on the same descriptor is not mistaken for this one.
        auto it = sources_.find(ids[i]);
        if (it == sources_.end()) continue;  // removed by an earlier callback
        // The copy lets a callback remove its own source while running.
        auto ready = it->second.ready;
        lock.unlock();
        (*ready)(entries[i].revents);
        ready.reset();
        lock.lock();
    }
}

// Runs work on the loop's thread and blocks until it finishes, or returns false if the loop stops
// before the work starts. Called from the thread that runs the passes, it would wait for itself.
bool runSyncOnLoop(LoopAgenda& agenda, std::mutex& mutex, std::condition_variable& done,
                   const std::atomic<bool>& stopped, const std::function<void()>& wake,
                   const std::function<void()>& work) {
    struct State {
        bool started = false;
        bool done = false;
    };
    // Shared, because the queued function can outlive this call when the wait is given up.
    auto state = std::make_shared<State>();
    std::unique_lock lock(mutex);
    if (stopped) return false;
    agenda.post([&mutex, &done, &stopped, &work, state] {
        {
            // The waiter gives up once stopped; it must not find its work
            // started after that.
            std::lock_guard l(mutex);
            if (stopped) return;
            state->started = true;
        }
        work();
        std::lock_guard l(mutex);
        state->done = true;
        done.notify_all();
    });
    lock.unlock();
    wake();
    lock.lock();
    // Once started, the work is awaited even after a stop, since it is captured by reference and
    // must not outlast the caller's frame. Whoever sets stopped has to notify done, or the waiter
    // does not notice.
    done.wait(lock, [&] { return state->done || (stopped && !state->started); });
    return state->done;
}

}  // namespace platform
