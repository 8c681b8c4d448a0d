/*
 * Owns the virtual clock and the services built on it, and lends them to the platform as raw
 * pointers that are valid only while the Runtime lives. Time moves through the clock's drive,
 * which both advance and runPending call, the latter with the present time as its target.
 */
#include "sim/runtime.h"

#include "platform/platform.h"
#include "platform/runtime/loop_agenda.h"
#include "platform/runtime/notifications.h"
#include "platform/runtime/thread_queues.h"
#include "sim/local_distributed.h"
#include "sim/virtual_clock.h"
#include "sim/virtual_run_loop.h"

namespace sim {

// The clock comes first because the loop, the queues and the distributed centre take references to
// it; the loop precedes both centres for the same reason.
Runtime::Runtime()
    : clock_(std::make_unique<VirtualClock>()),
      loop_(std::make_unique<VirtualRunLoop>(*clock_)),
      queues_(std::make_unique<platform::ThreadQueues>(*clock_)),
      notifications_(std::make_unique<platform::NotificationCenter>(*loop_)),
      distributed_(std::make_unique<LocalDistributedCenter>(*loop_, *clock_)) {}

Runtime::~Runtime() {
    // A worker waiting in a hand-off to the main thread is released first, so
    // the queues can wait for their workers.
    loop_->stop();
    // Reverse order of construction, so nothing outlives the loop or clock it refers to.
    distributed_.reset();
    notifications_.reset();
    queues_.reset();
    loop_.reset();
    clock_.reset();
}

void Runtime::fill(platform::Platform& p) {
    p.clock = clock_.get();
    p.mainLoop = loop_.get();
    p.queues = queues_.get();
    p.notifications = notifications_.get();
    p.distributed = distributed_.get();
}

void Runtime::advance(double seconds) {
    // A zero, negative or NaN argument gives a step of 0, so time never runs backwards.
    int64_t step = seconds > 0 ? platform::secondsToNanos(seconds) : 0;
    clock_->drive(clock_->nowNanos() + step, true);
}

void Runtime::runPending() { clock_->drive(clock_->nowNanos(), true); }

double Runtime::now() { return clock_->uptime(); }
double Runtime::absoluteNow() { return clock_->absoluteTime(); }

void Runtime::setTimebase(uint32_t numer, uint32_t denom) { clock_->setTimebase(numer, denom); }
void Runtime::setTimebaseFails(bool fails) { clock_->setTimebaseFails(fails); }
void Runtime::setAbsoluteTime(double secondsSince2001) { clock_->setAbsoluteTime(secondsSince2001); }

}  // namespace sim
