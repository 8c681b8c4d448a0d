#pragma once
// Work off the main thread: the global concurrent queue for long-running
// actions (the caller keeps to at most one of each kind, with an atomic flag)
// and serial operation queues such as the vendor setup queue.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Runs one operation at a time, in the order added.
class OperationQueue {
public:
    virtual ~OperationQueue() = default;
    virtual void addOperation(std::function<void()> operation) = 0;
    // Operations waiting plus the one running.
    virtual size_t operationCount() = 0;
    // Drops the operations not started yet; the running one finishes.
    virtual void cancelAllOperations() = 0;
    virtual const std::string& name() const = 0;
};

class Queues {
public:
    virtual ~Queues() = default;
    // The global concurrent queue: the work starts at once on a worker thread.
    virtual void dispatch(std::function<void()> work) = 0;
    // A new serial queue. Destroying it cancels what has not started and
    // waits for the running operation.
    virtual std::unique_ptr<OperationQueue> makeSerialQueue(const std::string& name) = 0;
};

// platform::queues().makeSerialQueue(name).
std::unique_ptr<OperationQueue> makeSerialQueue(const std::string& name);

}  // namespace platform
