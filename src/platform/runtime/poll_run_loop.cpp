/*
 * Drives an agenda of timers, performs, posted work and sources with poll(2). One mutex guards the
 * agenda, and adding to it from another thread also writes an eventfd to interrupt the wait. Each
 * turn of the loop runs due work, then the prepare hooks, works out how long it may sleep, polls
 * unlocked and dispatches the ready sources. Stopping is final: nothing resets the flag, so nested
 * loops end too.
 */
#include "platform/runtime/poll_run_loop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace platform {

PollRunLoop::PollRunLoop(Clock& clock)
    : clock_(clock), main_(std::this_thread::get_id()), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PollRunLoop::~PollRunLoop() {
    stop();
    if (wakeFd_ >= 0) close(wakeFd_);
}

int64_t PollRunLoop::now() { return secondsToNanos(clock_.uptime()); }

void PollRunLoop::wake() {
    if (wakeFd_ < 0) return;
    uint64_t one = 1;
    ssize_t n = write(wakeFd_, &one, sizeof one);
    (void)n;  // a full counter already wakes the loop
}

TimerId PollRunLoop::addTimer(std::optional<double> fireDate, std::optional<double> interval,
                              std::function<void()> fire) {
    std::optional<int64_t> date, step;
    if (fireDate) date = secondsToNanos(*fireDate);
    // kNever would clamp to a huge step, so it joins the values <= 0 as 0, which means stay valid
    // but disarmed; 0.25 becomes 250000000.
    if (interval) step = (*interval > 0 && *interval != kNever) ? secondsToNanos(*interval) : 0;
    std::lock_guard lock(mutex_);
    TimerId id = agenda_.addTimer(date, step, std::move(fire));
    if (!isMainThread()) wake();
    return id;
}

void PollRunLoop::setFireDate(TimerId timer, std::optional<double> date) {
    std::lock_guard lock(mutex_);
    agenda_.setFireDate(timer, date ? std::optional(secondsToNanos(*date)) : std::nullopt);
    if (!isMainThread()) wake();
}

std::optional<double> PollRunLoop::fireDate(TimerId timer) {
    std::lock_guard lock(mutex_);
    auto d = agenda_.fireDate(timer);
    return d ? std::optional(nanosToSeconds(*d)) : std::nullopt;
}

void PollRunLoop::invalidate(TimerId timer) {
    std::lock_guard lock(mutex_);
    agenda_.invalidate(timer);
}

bool PollRunLoop::isValid(TimerId timer) {
    std::lock_guard lock(mutex_);
    return agenda_.isValid(timer);
}

void PollRunLoop::performAfter(double delay, PerformKey key, std::function<void()> work) {
    int64_t date = now() + secondsToNanos(delay > 0 ? delay : 0);
    std::lock_guard lock(mutex_);
    agenda_.performAt(date, std::move(key), std::move(work));
    if (!isMainThread()) wake();
}

void PollRunLoop::cancelPerform(const PerformKey& key) {
    std::lock_guard lock(mutex_);
    agenda_.cancelPerform(key);
}

void PollRunLoop::cancelPerforms(const void* target) {
    std::lock_guard lock(mutex_);
    agenda_.cancelPerforms(target);
}

bool PollRunLoop::hasPendingPerform(const PerformKey& key) {
    std::lock_guard lock(mutex_);
    return agenda_.hasPendingPerform(key);
}

SourceId PollRunLoop::addSource(int fd, short events, std::function<void(short revents)> ready) {
    std::lock_guard lock(mutex_);
    SourceId id = agenda_.addSource(fd, events, std::move(ready));
    if (!isMainThread()) wake();
    return id;
}

void PollRunLoop::setSourceEvents(SourceId source, short events) {
    std::lock_guard lock(mutex_);
    agenda_.setSourceEvents(source, events);
}

void PollRunLoop::removeSource(SourceId source) {
    std::lock_guard lock(mutex_);
    agenda_.removeSource(source);
}

void PollRunLoop::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        // Checked under the mutex that stop() holds while it empties the queue, so no work slips
        // in after it.
        if (stopped_) return;
        agenda_.post(std::move(work));
    }
    wake();
}

bool PollRunLoop::runSync(std::function<void()> work) {
    // Waiting here would block the very thread that has to run the work.
    if (isMainThread()) {
        work();
        return true;
    }
    return runSyncOnLoop(
        agenda_, mutex_, syncDone_, stopped_, [this] { wake(); }, work);
}

bool PollRunLoop::isMainThread() { return std::this_thread::get_id() == main_; }

void PollRunLoop::run() { loop(std::nullopt); }

void PollRunLoop::runUntil(double date) { loop(secondsToNanos(date)); }

void PollRunLoop::stop() {
    // Declared outside the locked block so the dropped work is destroyed unlocked: a captured
    // object whose destructor calls post() would otherwise lock mutex_ twice.
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        dropped = agenda_.takePosted();
        syncDone_.notify_all();
    }
    wake();
}

uint64_t PollRunLoop::addPrepareHook(PrepareHook hook) {
    std::lock_guard lock(mutex_);
    uint64_t id = nextHook_++;
    hooks_[id] = std::make_shared<PrepareHook>(std::move(hook));
    return id;
}

void PollRunLoop::removePrepareHook(uint64_t id) {
    std::lock_guard lock(mutex_);
    hooks_.erase(id);
}

void PollRunLoop::loop(std::optional<int64_t> deadline) {
    auto clockNow = [this] { return now(); };
    std::unique_lock lock(mutex_);
    while (!stopped_) {
        agenda_.runPass(lock, clockNow, stopped_);
        if (stopped_) break;

        std::vector<std::shared_ptr<PrepareHook>> hooks;
        // The copies keep a hook alive if it removes itself while running. Hooks run unlocked, so
        // they may call back into the loop, and their source changes count for the coming wait.
        for (auto& [id, h] : hooks_) hooks.push_back(h);
        std::optional<int64_t> wakeAt;
        lock.unlock();
        for (auto& h : hooks) {
            if (auto d = (*h)()) {
                int64_t n = secondsToNanos(*d);
                if (!wakeAt || n < *wakeAt) wakeAt = n;
            }
        }
        lock.lock();
        if (stopped_) break;

        // Read after the hooks, so the time they took shortens the wait. The deadline test follows
        // a pass, so runUntil with a past date still runs due work once.
        int64_t t = now();
        if (deadline && t >= *deadline) break;
        if (auto next = agenda_.nextDate(); next && (!wakeAt || *next < *wakeAt)) wakeAt = next;
        // The earliest date wins: a hook at 4.0, a timer at 5.0 and a deadline of 4.5 give 4.0.
        // With none of them the wait has no limit.
        if (deadline && (!wakeAt || *deadline < *wakeAt)) wakeAt = deadline;
        int timeoutMs = -1;
        // Work posted during the pass or by a hook is left for the next pass; a zero timeout still
        // looks at the sources first.
        if (agenda_.hasPosted()) {
            timeoutMs = 0;
        } else if (wakeAt) {
            int64_t wait = *wakeAt - t;
            // Rounded up, so a timer is never found not yet due after the wait.
            timeoutMs = wait <= 0 ? 0 : static_cast<int>(std::min<int64_t>((wait + 999999) / 1000000, INT_MAX));
        }

        std::vector<SourceId> ids;
        std::vector<pollfd> entries = agenda_.pollEntries(ids);
        // Last and without an id, so popping it leaves entries and ids in step for
        // dispatchSources.
        entries.push_back(pollfd{wakeFd_, POLLIN, 0});
        lock.unlock();
        int n = ::poll(entries.data(), entries.size(), timeoutMs);
        lock.lock();
        if (n <= 0) continue;
        if (entries.back().revents) {
            uint64_t count;
            // Resets the counter; left unread it would make every later poll return at once.
            ssize_t r = read(wakeFd_, &count, sizeof count);
            (void)r;
        }
        entries.pop_back();
        agenda_.dispatchSources(lock, ids, entries);
    }
}

}  // namespace platform
