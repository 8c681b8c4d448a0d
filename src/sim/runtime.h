#pragma once
// The simulated session's runtime: virtual clock, main run loop, queues and
// notification centres. The test's thread (the one that creates the session)
// is the main thread; only it moves the clock.
//
//   session.runtime().advance(3.0);   // 3 s pass: due timers fire in order,
//                                     // sleeping workers wake in time order
//   session.runtime().runPending();   // posted work and zero-delay performs

#include <cstdint>
#include <memory>

namespace platform {
struct Platform;
class NotificationCenter;
class ThreadQueues;
}  // namespace platform

namespace sim {

class VirtualClock;
class VirtualRunLoop;
class LocalDistributedCenter;

class Runtime {
public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Puts this part's implementations into the platform's slots (clock,
    // mainLoop, queues, notifications, distributed).
    void fill(platform::Platform& p);

    // Moves virtual time forward by seconds, running everything due on the
    // way in time order; returns once every woken thread has blocked again
    // or finished.
    void advance(double seconds);
    // Runs posted work, due timers and zero-delay performs, and lets woken
    // workers settle, without moving time.
    void runPending();
    // The virtual uptime (the scale of run-loop dates) and absolute time.
    double now();
    double absoluteNow();

    // The machine's reported timebase (numer/denom ns per tick; 1/1 by
    // default), or its failure to report one.
    void setTimebase(uint32_t numer, uint32_t denom);
    void setTimebaseFails(bool fails);
    void setAbsoluteTime(double secondsSince2001);

    VirtualClock& clock() { return *clock_; }
    VirtualRunLoop& mainLoop() { return *loop_; }
    platform::ThreadQueues& queues() { return *queues_; }
    platform::NotificationCenter& notifications() { return *notifications_; }
    LocalDistributedCenter& distributed() { return *distributed_; }

private:
    std::unique_ptr<VirtualClock> clock_;
    std::unique_ptr<VirtualRunLoop> loop_;
    std::unique_ptr<platform::ThreadQueues> queues_;
    std::unique_ptr<platform::NotificationCenter> notifications_;
    std::unique_ptr<LocalDistributedCenter> distributed_;
};

}  // namespace sim
