/*
 * Runs work on threads spawned by the Coordinator, whose one mutex guards the state of the global
 * queue and of the serial queues it makes. The global queue hands work to a parked worker or
 * starts another; a serial queue starts its single thread with the first operation. Tasks run
 * unlocked, so they may queue more work, and both destructors wait for their threads to report
 * done before joining them.
 */
#include "platform/runtime/thread_queues.h"

#include "platform/platform.h"

namespace platform {

std::unique_ptr<OperationQueue> makeSerialQueue(const std::string& name) { return queues().makeSerialQueue(name); }

// --- the global concurrent queue

ThreadQueues::ThreadQueues(Coordinator& coordinator) : co_(coordinator) {}

ThreadQueues::~ThreadQueues() {
    std::unique_lock lock(co_.mutex());
    shuttingDown_ = true;
    // A busy worker is not in idle_; it sees shuttingDown_ once its task ends, so work already
    // accepted still finishes.
    for (Worker* w : idle_) {
        w->exit = true;
        co_.unpark(w->parker);
    }
    idle_.clear();
    co_.waitFor(lock, [&] {
        for (const auto& w : workers_)
            if (!w->done) return false;
        return true;
    });
    lock.unlock();
    for (auto& t : threads_) t.join();
}

void ThreadQueues::dispatch(std::function<void()> work) {
    std::unique_lock lock(co_.mutex());
    if (shuttingDown_) return;
    if (!idle_.empty()) {
        Worker* w = idle_.back();
        // Taken off the list before it wakes, so a second dispatch cannot overwrite its task.
        idle_.pop_back();
        w->task = std::move(work);
        co_.unpark(w->parker);
        return;
    }
    workers_.push_back(std::make_unique<Worker>());
    Worker* w = workers_.back().get();
    w->task = std::move(work);
    threads_.push_back(co_.spawn([this, w] { workerLoop(w); }));
}

void ThreadQueues::workerLoop(Worker* w) {
    std::unique_lock lock(co_.mutex());
    for (;;) {
        std::function<void()> task = std::move(w->task);
        w->task = nullptr;
        lock.unlock();
        task();
        // Destroys the captures unlocked, as their destructors may call dispatch, which takes the
        // mutex.
        task = nullptr;
        lock.lock();
        if (shuttingDown_) break;
        idle_.push_back(w);
        co_.park(lock, w->parker);
        if (w->exit) break;
    }
    w->done = true;
    co_.changed();
}

std::unique_ptr<OperationQueue> ThreadQueues::makeSerialQueue(const std::string& name) {
    return std::make_unique<SerialOperationQueue>(co_, name);
}

// --- serial operation queues

SerialOperationQueue::SerialOperationQueue(Coordinator& coordinator, std::string name)
    : co_(coordinator), name_(std::move(name)) {}

SerialOperationQueue::~SerialOperationQueue() {
    std::unique_lock lock(co_.mutex());
    pending_.clear();
    exit_ = true;
    // No thread exists if nothing was ever added.
    if (!thread_.joinable()) return;
    if (idle_) co_.unpark(parker_);
    co_.waitFor(lock, [&] { return done_; });
    lock.unlock();
    thread_.join();
}

void SerialOperationQueue::addOperation(std::function<void()> operation) {
    std::unique_lock lock(co_.mutex());
    if (exit_) return;
    pending_.push_back(std::move(operation));
    if (!thread_.joinable()) {
        thread_ = co_.spawn([this] { workerLoop(); });
    } else if (idle_) {
        // Cleared here as well as by the worker, so a second add before it wakes does not unpark
        // it again.
        idle_ = false;
        co_.unpark(parker_);
    }
}

size_t SerialOperationQueue::operationCount() {
    std::unique_lock lock(co_.mutex());
    // The running operation has left pending_, so two waiting and one running give 3.
    return pending_.size() + (running_ ? 1 : 0);
}

void SerialOperationQueue::cancelAllOperations() {
    std::unique_lock lock(co_.mutex());
    pending_.clear();
}

void SerialOperationQueue::workerLoop() {
    std::unique_lock lock(co_.mutex());
    while (!exit_) {
        if (pending_.empty()) {
            idle_ = true;
            co_.park(lock, parker_);
            idle_ = false;
            // The wake may come from a new operation or from the destructor, so both conditions
            // are tested again.
            continue;
        }
        std::function<void()> op = std::move(pending_.front());
        pending_.pop_front();
        running_ = true;
        lock.unlock();
        op();
        op = nullptr;
        lock.lock();
        running_ = false;
    }
    done_ = true;
    co_.changed();
}

}  // namespace platform
