#pragma once
// The virtual clock of the simulated session, and the one scheduler that
// knows every thread waiting on it: the main loop's timers and every worker
// blocked in sleepFor, on an idle queue or in a hand-off to the main thread.
// Driving the clock picks the earliest waiter, sets the time to it, wakes it,
// and waits until every runnable thread has blocked again before going on, so
// a test sees exactly what is due in the time it advances, in time order, and
// no thread ever waits for real time.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/runtime/coordinator.h"

namespace sim {

// What the clock needs of the main loop; every call but runPass holds the
// clock's mutex.
class MainLoopDriver {
public:
    virtual ~MainLoopDriver() = default;
    virtual bool hasDueWorkLocked(int64_t now) = 0;
    virtual std::optional<int64_t> nextDateLocked() = 0;
    virtual void runPass() = 0;
};

class VirtualClock final : public platform::Clock, public platform::Coordinator {
public:
    // Uptime and absolute time at creation.
    static constexpr double kStartUptime = 100.0;
    static constexpr double kStartAbsolute = 725760000.0;  // 2024-01-01 00:00:00 UTC

    // The constructing thread is the main thread.
    VirtualClock();
    ~VirtualClock() override;

    uint64_t machineTime() override;
    bool timebase(uint32_t& numer, uint32_t& denom) override;
    double absoluteTime() override;
    double uptime() override;
    // A worker waits until the clock reaches its wake time; the main thread
    // moves the clock itself (workers run meanwhile, the main loop does not).
    void sleepFor(double seconds) override;

    void park(std::unique_lock<std::mutex>& lock, Parker& p) override;
    void unpark(Parker& p) override;
    std::thread spawn(std::function<void()> body) override;
    void waitFor(std::unique_lock<std::mutex>& lock, const std::function<bool()>& pred) override;
    void changed() override;

    void setTimebase(uint32_t numer, uint32_t denom);
    void setTimebaseFails(bool fails);
    void setAbsoluteTime(double seconds);

    int64_t nowNanos();
    int64_t nowLocked() const { return now_; }
    bool onMainThread() const { return std::this_thread::get_id() == main_; }
    void attach(MainLoopDriver* loop);
    // Lock held: a thread that counted as runnable has ended.
    void releaseFinishedThread();

    // Main thread: moves the clock to target (nanoseconds; nullopt: for as
    // long as anything is waiting). With fireMain the main loop's posted work
    // and timers run in time order too. Returns early once until() holds
    // (tested whenever every thread is blocked).
    void drive(std::optional<int64_t> target, bool fireMain, const std::function<bool()>& until = {});

private:
    std::thread::id main_;
    int64_t now_;
    double absoluteAtZero_;
    uint32_t numer_ = 1;
    uint32_t denom_ = 1;
    bool timebaseFails_ = false;
    // Threads taking part that are runnable (neither parked nor finished).
    int busy_ = 0;
    std::condition_variable driverCv_;
    std::map<std::pair<int64_t, uint64_t>, Parker*> sleepers_;
    uint64_t sleepSeq_ = 0;
    MainLoopDriver* loop_ = nullptr;
    // Workers in waitFor, parked like sleepers until their condition holds.
    std::vector<std::pair<const std::function<bool()>*, Parker*>> waiters_;
    void wakeWaitersLocked();
};

}  // namespace sim
