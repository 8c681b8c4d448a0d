/*
 * Joins two interfaces in one class: platform::RunLoop, through which callers queue and cancel
 * work, and MainLoopDriver, through which the clock asks for due work and the next date and has a
 * pass run. The two Locked overrides take no lock and need the clock's mutex held, while runPass
 * takes it itself.
 */
#pragma once
// The simulated session's main run loop: the platform's loop bookkeeping on
// the virtual clock. It runs only when the main thread drives the clock
// (Runtime::advance, runPending, or run/runUntil/runFor here).

#include <memory>
#include <vector>

#include "platform/runtime/loop_agenda.h"
#include "platform/runtime/run_loop.h"
#include "sim/virtual_clock.h"

namespace sim {

class VirtualRunLoop final : public platform::RunLoop, public MainLoopDriver {
public:
    explicit VirtualRunLoop(VirtualClock& clock);
    ~VirtualRunLoop() override;

    platform::TimerId addTimer(std::optional<double> fireDate, std::optional<double> interval,
                               std::function<void()> fire) override;
    void setFireDate(platform::TimerId timer, std::optional<double> date) override;
    std::optional<double> fireDate(platform::TimerId timer) override;
    void invalidate(platform::TimerId timer) override;
    bool isValid(platform::TimerId timer) override;

    void performAfter(double delay, platform::PerformKey key, std::function<void()> work) override;
    void cancelPerform(const platform::PerformKey& key) override;
    void cancelPerforms(const void* target) override;
    bool hasPendingPerform(const platform::PerformKey& key) override;

    platform::SourceId addSource(int fd, short events, std::function<void(short revents)> ready) override;
    void setSourceEvents(platform::SourceId source, short events) override;
    void removeSource(platform::SourceId source) override;

    void post(std::function<void()> work) override;
    bool runSync(std::function<void()> work) override;
    bool isMainThread() override { return clock_.onMainThread(); }

    void run() override;
    void runUntil(double date) override;
    void stop() override;
    bool stopped() override { return stopped_; }

    bool hasDueWorkLocked(int64_t now) override;
    std::optional<int64_t> nextDateLocked() override;
    void runPass() override;

private:
    // One waiting runSync call, shared by the parked caller and the posted closure so that neither
    // outlives the flags. They change under the clock's mutex, and a stop releases the caller only
    // while started is false.
    struct SyncCall {
        platform::Coordinator::Parker parker;
        bool started = false;
        bool done = false;
    };
    bool sourcesReadyLocked();

    VirtualClock& clock_;
    platform::LoopAgenda agenda_;
    // Atomic because stopped() and the predicates given to clock_.drive read it without taking the
    // mutex; stop sets it under the lock.
    std::atomic<bool> stopped_{false};
    std::vector<std::shared_ptr<SyncCall>> syncCalls_;
};

}  // namespace sim
