/*
 * Keeps timers, delayed performs, sources and posted work in agenda_ and lets clock_ decide when
 * they run. The clock's mutex guards agenda_ and syncCalls_. run and runUntil hand control to
 * clock_.drive, and the clock reaches back through hasDueWorkLocked, nextDateLocked and runPass.
 * Calls that can bring work nearer end with clock_.changed(), while invalidate, the cancels and
 * removeSource skip it. Nothing here sets stopped_ back, so stop is final.
 */
#include "sim/virtual_run_loop.h"

#include <algorithm>

namespace sim {

using platform::nanosToSeconds;
using platform::secondsToNanos;

VirtualRunLoop::VirtualRunLoop(VirtualClock& clock) : clock_(clock) { clock_.attach(this); }

VirtualRunLoop::~VirtualRunLoop() {
    // Stopping comes first so that posted work is dropped and waiting runSync calls are woken;
    // detaching then leaves the clock no pointer to a destroyed loop.
    stop();
    clock_.attach(nullptr);
}

platform::TimerId VirtualRunLoop::addTimer(std::optional<double> fireDate, std::optional<double> interval,
                                           std::function<void()> fire) {
    std::optional<int64_t> date, step;
    if (fireDate) date = secondsToNanos(*fireDate);
    // An interval that is zero, negative or kNever becomes a step of 0, whereas an absent one
    // leaves step empty.
    if (interval) step = (*interval > 0 && *interval != platform::kNever) ? secondsToNanos(*interval) : 0;
    std::lock_guard lock(clock_.mutex());
    auto id = agenda_.addTimer(date, step, std::move(fire));
    clock_.changed();
    return id;
}

void VirtualRunLoop::setFireDate(platform::TimerId timer, std::optional<double> date) {
    std::lock_guard lock(clock_.mutex());
    agenda_.setFireDate(timer, date ? std::optional(secondsToNanos(*date)) : std::nullopt);
    clock_.changed();
}

std::optional<double> VirtualRunLoop::fireDate(platform::TimerId timer) {
    std::lock_guard lock(clock_.mutex());
    auto d = agenda_.fireDate(timer);
    return d ? std::optional(nanosToSeconds(*d)) : std::nullopt;
}

void VirtualRunLoop::invalidate(platform::TimerId timer) {
    std::lock_guard lock(clock_.mutex());
    agenda_.invalidate(timer);
}

bool VirtualRunLoop::isValid(platform::TimerId timer) {
    std::lock_guard lock(clock_.mutex());
    return agenda_.isValid(timer);
}

void VirtualRunLoop::performAfter(double delay, platform::PerformKey key, std::function<void()> work) {
    std::lock_guard lock(clock_.mutex());
    // A delay of -2 counts as 0, so the date never lies before the clock's present time.
    agenda_.performAt(clock_.nowLocked() + secondsToNanos(delay > 0 ? delay : 0), std::move(key), std::move(work));
    clock_.changed();
}

void VirtualRunLoop::cancelPerform(const platform::PerformKey& key) {
    std::lock_guard lock(clock_.mutex());
    agenda_.cancelPerform(key);
}

void VirtualRunLoop::cancelPerforms(const void* target) {
    std::lock_guard lock(clock_.mutex());
    agenda_.cancelPerforms(target);
}

bool VirtualRunLoop::hasPendingPerform(const platform::PerformKey& key) {
    std::lock_guard lock(clock_.mutex());
    return agenda_.hasPendingPerform(key);
}

platform::SourceId VirtualRunLoop::addSource(int fd, short events, std::function<void(short revents)> ready) {
    std::lock_guard lock(clock_.mutex());
    auto id = agenda_.addSource(fd, events, std::move(ready));
    clock_.changed();
    return id;
}

void VirtualRunLoop::setSourceEvents(platform::SourceId source, short events) {
    std::lock_guard lock(clock_.mutex());
    agenda_.setSourceEvents(source, events);
    clock_.changed();
}

void VirtualRunLoop::removeSource(platform::SourceId source) {
    std::lock_guard lock(clock_.mutex());
    agenda_.removeSource(source);
}

void VirtualRunLoop::post(std::function<void()> work) {
    std::unique_lock lock(clock_.mutex());
    if (stopped_) {
        lock.unlock();
        return;  // dropped, and destroyed unlocked
    }
    agenda_.post(std::move(work));
    clock_.changed();
}

bool VirtualRunLoop::runSync(std::function<void()> work) {
    // On the main thread the work runs in place, even after stop: parking here would block the
    // very thread that drives the clock.
    if (isMainThread()) {
        work();
        return true;
    }
    std::unique_lock lock(clock_.mutex());
    if (stopped_) return false;
    auto call = std::make_shared<SyncCall>();
    // work is captured by reference, which holds because the caller stays parked until it is done,
    // or leaves after stop with it unstarted; in that case the closure sees stopped_ and returns
    // without touching it. started is set under the mutex, so stop and the closure agree on which
    // happened.
    agenda_.post([this, call, &work] {
        {
            std::lock_guard l(clock_.mutex());
            if (stopped_) return;
            call->started = true;
        }
        work();
        std::lock_guard l(clock_.mutex());
        call->done = true;
        clock_.unpark(call->parker);
    });
    syncCalls_.push_back(call);
    clock_.changed();
    while (!call->done && !(stopped_ && !call->started)) clock_.park(lock, call->parker);
    std::erase(syncCalls_, call);
    return call->done;
}

void VirtualRunLoop::run() {
    clock_.drive(std::nullopt, true, [this] { return stopped_.load(); });
}

void VirtualRunLoop::runUntil(double date) {
    if (stopped_) return;
    clock_.drive(secondsToNanos(date), true, [this] { return stopped_.load(); });
}

void VirtualRunLoop::stop() {
    std::vector<std::function<void()>> dropped;
    std::lock_guard lock(clock_.mutex());
    if (stopped_) return;
    stopped_ = true;
    dropped = agenda_.takePosted();
    // A call already started is left to finish and wakes its caller itself. The others had their
    // closure dropped or will see stopped_, so their runSync returns false.
    for (auto& call : syncCalls_)
        if (!call->started) clock_.unpark(call->parker);
    clock_.changed();
    // dropped is destroyed after the lock is released (declared before it).
}

bool VirtualRunLoop::sourcesReadyLocked() {
    if (!agenda_.hasSources()) return false;
    std::vector<platform::SourceId> ids;
    std::vector<pollfd> entries = agenda_.pollEntries(ids);
    // A timeout of 0 makes poll answer at once, which matters as the clock's mutex is held; its -1
    // on error counts as not ready.
    return ::poll(entries.data(), entries.size(), 0) > 0;
}

bool VirtualRunLoop::hasDueWorkLocked(int64_t now) {
    return !stopped_ && (agenda_.hasDueWork(now) || sourcesReadyLocked());
}

std::optional<int64_t> VirtualRunLoop::nextDateLocked() {
    if (stopped_) return std::nullopt;
    return agenda_.nextDate();
}

void VirtualRunLoop::runPass() {
    std::unique_lock lock(clock_.mutex());
    agenda_.runPass(
        lock, [this] { return clock_.nowLocked(); }, stopped_);
    // The agenda's work may have stopped the loop or removed the last source, so both are checked
    // again before polling.
    if (stopped_ || !agenda_.hasSources()) return;
    std::vector<platform::SourceId> ids;
    std::vector<pollfd> entries = agenda_.pollEntries(ids);
    if (::poll(entries.data(), entries.size(), 0) > 0) agenda_.dispatchSources(lock, ids, entries);
}

}  // namespace sim
