#pragma once
// The production main loop on poll(2), with an eventfd for hand-offs from
// other threads.

#include <condition_variable>
#include <map>
#include <thread>

#include "platform/runtime/clock.h"
#include "platform/runtime/loop_agenda.h"
#include "platform/runtime/run_loop.h"

namespace platform {

class PollRunLoop final : public HookedRunLoop {
public:
    // The constructing thread is the main thread.
    explicit PollRunLoop(Clock& clock);
    ~PollRunLoop() override;
    PollRunLoop(const PollRunLoop&) = delete;
    PollRunLoop& operator=(const PollRunLoop&) = delete;

    TimerId addTimer(std::optional<double> fireDate, std::optional<double> interval,
                     std::function<void()> fire) override;
    void setFireDate(TimerId timer, std::optional<double> date) override;
    std::optional<double> fireDate(TimerId timer) override;
    void invalidate(TimerId timer) override;
    bool isValid(TimerId timer) override;

    void performAfter(double delay, PerformKey key, std::function<void()> work) override;
    void cancelPerform(const PerformKey& key) override;
    void cancelPerforms(const void* target) override;
    bool hasPendingPerform(const PerformKey& key) override;

    SourceId addSource(int fd, short events, std::function<void(short revents)> ready) override;
    void setSourceEvents(SourceId source, short events) override;
    void removeSource(SourceId source) override;

    void post(std::function<void()> work) override;
    bool runSync(std::function<void()> work) override;
    bool isMainThread() override;

    void run() override;
    void runUntil(double date) override;
    void stop() override;
    bool stopped() override { return stopped_; }

    // Runs before every wait, unlocked: a connection integrated into the loop
    // (D-Bus) processes what it has read and adjusts its source.
    uint64_t addPrepareHook(PrepareHook hook) override;
    void removePrepareHook(uint64_t id) override;

private:
    void loop(std::optional<int64_t> deadline);
    int64_t now();
    void wake();

    Clock& clock_;
    std::thread::id main_;
    std::mutex mutex_;
    std::condition_variable syncDone_;
    LoopAgenda agenda_;
    std::atomic<bool> stopped_{false};
    int wakeFd_ = -1;
    std::map<uint64_t, std::shared_ptr<PrepareHook>> hooks_;
    uint64_t nextHook_ = 1;
};

}  // namespace platform
