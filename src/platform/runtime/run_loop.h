#pragma once
// The main run loop: timers, delayed performs, file-descriptor sources and
// work handed over from other threads, all run on the main thread.
//
// Dates are seconds on the clock's uptime scale (platform::clock().uptime()).
// One pass of the loop runs the work posted before the pass began, then every
// timer and perform due at the pass's time in date order (equal dates in the
// order they were armed); what a callback arms for "now" waits for the next
// pass, so a zero delay means "the next pass".

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

namespace platform {

using TimerId = uint64_t;
using SourceId = uint64_t;

// The interval of a repeating timer that fires only when its fire date is
// moved: after firing it stays valid, disarmed.
inline constexpr double kNever = std::numeric_limits<double>::infinity();

// Identity of a delayed perform: who asked, for which work, with which
// argument (compared by value).
struct PerformKey {
    const void* target = nullptr;
    std::string work;
    Value argument;
    friend bool operator==(const PerformKey&, const PerformKey&) = default;
};

class RunLoop {
public:
    virtual ~RunLoop() = default;

    // --- Timers (main thread; the calls are also safe from other threads).
    // fireDate nullopt: disarmed until setFireDate. interval nullopt: one-shot,
    // invalid once it fired; kNever (or any value <= 0): stays valid and
    // disarmed after firing; a positive interval repeats from the previous
    // fire date, skipping dates that were missed.
    virtual TimerId addTimer(std::optional<double> fireDate, std::optional<double> interval,
                             std::function<void()> fire) = 0;
    // Moves (or, with nullopt, disarms) a valid timer; cheap enough to call on
    // every input event. No effect on an invalid timer.
    virtual void setFireDate(TimerId timer, std::optional<double> date) = 0;
    virtual std::optional<double> fireDate(TimerId timer) = 0;
    virtual void invalidate(TimerId timer) = 0;
    virtual bool isValid(TimerId timer) = 0;
    // Conveniences on the clock: a one-shot timer after a delay, and moving a
    // timer to now + delay.
    TimerId addTimerAfter(double delay, std::function<void()> fire);
    void setFireIn(TimerId timer, double delay);

    // --- Delayed performs. A new request cancels a pending one with an equal
    // key, so the work runs once, delay seconds after the latest request.
    virtual void performAfter(double delay, PerformKey key, std::function<void()> work) = 0;
    // Cancels the pending request with an equal key (target, work, argument).
    virtual void cancelPerform(const PerformKey& key) = 0;
    // Cancels every pending request of the target.
    virtual void cancelPerforms(const void* target) = 0;
    virtual bool hasPendingPerform(const PerformKey& key) = 0;

    // --- File-descriptor sources: the callback gets poll(2)'s revents.
    virtual SourceId addSource(int fd, short events, std::function<void(short revents)> ready) = 0;
    virtual void setSourceEvents(SourceId source, short events) = 0;
    virtual void removeSource(SourceId source) = 0;

    // --- Hand-offs from any thread.
    // Runs the work on the main thread at the next pass; dropped once the loop
    // has stopped.
    virtual void post(std::function<void()> work) = 0;
    // Runs the work on the main thread and waits for it; on the main thread it
    // runs at once. Answers false without running it once the loop has
    // stopped, also for a caller already waiting when the loop stops, so a
    // queue never deadlocks against a main thread that has quit.
    virtual bool runSync(std::function<void()> work) = 0;
    virtual bool isMainThread() = 0;

    // --- Running (main thread).
    // Runs until stop().
    virtual void run() = 0;
    // Runs until the date (uptime seconds) or until stopped.
    virtual void runUntil(double date) = 0;
    void runFor(double seconds);
    // Ends run() and every nested run; from then on the loop runs nothing
    // (posted work is dropped, runSync fails). Callable from any thread.
    virtual void stop() = 0;
    virtual bool stopped() = 0;
};

// A main loop that a connection buffering input of its own (the bus) can
// join: prepare hooks run before every wait.
class HookedRunLoop : public RunLoop {
public:
    // The answer is the latest date (uptime seconds) by which the loop must
    // wake again.
    using PrepareHook = std::function<std::optional<double>()>;
    virtual uint64_t addPrepareHook(PrepareHook hook) = 0;
    virtual void removePrepareHook(uint64_t id) = 0;
};

}  // namespace platform
