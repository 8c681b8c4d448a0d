#pragma once
// The production runtime of a deliverable: the system clock, the main loop
// (the poll loop unless the deliverable brings its toolkit's; its main thread
// is the one that creates this), the thread queues, the notification centre
// and the D-Bus centre.

#include <functional>
#include <memory>

#include "platform/runtime/clock.h"
#include "platform/runtime/dbus_center.h"
#include "platform/runtime/poll_run_loop.h"

namespace platform {

struct Platform;
class Coordinator;
class ThreadQueues;
class NotificationCenter;

class ProductionRuntime {
public:
    static std::unique_ptr<ProductionRuntime> create();
    using LoopMaker = std::function<std::unique_ptr<HookedRunLoop>(Clock&)>;
    static std::unique_ptr<ProductionRuntime> create(const LoopMaker& makeLoop);
    ~ProductionRuntime();
    void fill(Platform& p);

    SystemClock& clock() { return *clock_; }
    HookedRunLoop& mainLoop() { return *loop_; }
    DbusDistributedCenter& distributed() { return *distributed_; }

private:
    explicit ProductionRuntime(const LoopMaker& makeLoop);
    std::unique_ptr<SystemClock> clock_;
    std::unique_ptr<HookedRunLoop> loop_;
    std::unique_ptr<Coordinator> coordinator_;
    std::unique_ptr<ThreadQueues> queues_;
    std::unique_ptr<NotificationCenter> notifications_;
    std::unique_ptr<DbusDistributedCenter> distributed_;
};

}  // namespace platform
