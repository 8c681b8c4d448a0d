#pragma once
// The queues on threads of our own: the global concurrent queue grows a
// worker whenever none is idle (its work is long-running loops that mostly
// sleep), and each serial queue has one worker, started on first use.

#include <deque>
#include <memory>
#include <vector>

#include "platform/runtime/coordinator.h"
#include "platform/runtime/queues.h"

namespace platform {

class ThreadQueues final : public Queues {
public:
    explicit ThreadQueues(Coordinator& coordinator);
    // Waits for the running work; work still dispatched after this starts is
    // the caller's fault.
    ~ThreadQueues() override;
    ThreadQueues(const ThreadQueues&) = delete;
    ThreadQueues& operator=(const ThreadQueues&) = delete;

    void dispatch(std::function<void()> work) override;
    std::unique_ptr<OperationQueue> makeSerialQueue(const std::string& name) override;

    Coordinator& coordinator() { return co_; }

private:
    struct Worker {
        Coordinator::Parker parker;
        std::function<void()> task;
        bool exit = false;
        bool done = false;
    };
    void workerLoop(Worker* w);

    Coordinator& co_;
    bool shuttingDown_ = false;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<Worker*> idle_;
    std::vector<std::thread> threads_;
};

class SerialOperationQueue final : public OperationQueue {
public:
    SerialOperationQueue(Coordinator& coordinator, std::string name);
    ~SerialOperationQueue() override;

    void addOperation(std::function<void()> operation) override;
    size_t operationCount() override;
    void cancelAllOperations() override;
    const std::string& name() const override { return name_; }

private:
    void workerLoop();

    Coordinator& co_;
    std::string name_;
    std::deque<std::function<void()>> pending_;
    bool running_ = false;
    bool idle_ = false;
    bool exit_ = false;
    bool done_ = false;
    Coordinator::Parker parker_;
    std::thread thread_;
};

}  // namespace platform
