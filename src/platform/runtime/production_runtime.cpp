/*
 * Builds the runtime's services in dependency order, lends them to a Platform and tears them down
 * in reverse after stopping the loop.
 */
#include "platform/runtime/production_runtime.h"

#include "platform/platform.h"
#include "platform/runtime/coordinator.h"
#include "platform/runtime/notifications.h"
#include "platform/runtime/thread_queues.h"

namespace platform {

ProductionRuntime::ProductionRuntime(const LoopMaker& makeLoop)
    : clock_(std::make_unique<SystemClock>()),
      loop_(makeLoop(*clock_)),
      coordinator_(std::make_unique<Coordinator>()),
      queues_(std::make_unique<ThreadQueues>(*coordinator_)),
      notifications_(std::make_unique<NotificationCenter>(*loop_)),
      distributed_(std::make_unique<DbusDistributedCenter>(*loop_)) {}

std::unique_ptr<ProductionRuntime> ProductionRuntime::create() {
    return create([](Clock& clock) { return std::make_unique<PollRunLoop>(clock); });
}

std::unique_ptr<ProductionRuntime> ProductionRuntime::create(const LoopMaker& makeLoop) {
    return std::unique_ptr<ProductionRuntime>(new ProductionRuntime(makeLoop));
}

ProductionRuntime::~ProductionRuntime() {
    // Comes first because queues_.reset() waits for its workers: one blocked in runSync would need
    // this thread to run its work, and stop() makes that call return false instead.
    loop_->stop();
    distributed_.reset();
    notifications_.reset();
    queues_.reset();
    coordinator_.reset();
    loop_.reset();
    clock_.reset();
}

void ProductionRuntime::fill(Platform& p) {
    // The pointers are borrowed: they are valid only while this object lives.
    p.clock = clock_.get();
    p.mainLoop = loop_.get();
    p.queues = queues_.get();
    p.notifications = notifications_.get();
    p.distributed = distributed_.get();
}

}  // namespace platform
