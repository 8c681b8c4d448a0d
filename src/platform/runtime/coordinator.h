#pragma once
// How the platform's worker threads block and wake. The real implementation
// is a mutex with condition variables; the simulated session derives from it
// to count which threads are runnable, so that advancing virtual time can wait
// until every woken thread has blocked again.
//
// Rule for users: register a waiting thread's Parker and park in one hold of
// mutex(), and unpark with the mutex held.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class Coordinator {
public:
    struct Parker {
        std::condition_variable cv;
        bool woken = false;
    };

    virtual ~Coordinator() = default;
    std::mutex& mutex() { return mutex_; }

    // Blocks the calling thread until unpark(p); lock holds mutex().
    virtual void park(std::unique_lock<std::mutex>& lock, Parker& p);
    // Lock held. Wakes the parked thread once; a second call before it woke
    // does nothing.
    virtual void unpark(Parker& p);
    // Lock held: a new thread that takes part in the coordination.
    virtual std::thread spawn(std::function<void()> body);
    // Lock held: blocks until pred() holds, re-tested after every change()
    // (and, in the simulated session, after every thread blocks).
    virtual void waitFor(std::unique_lock<std::mutex>& lock, const std::function<bool()>& pred);
    // Lock held: tells waitFor callers to test again.
    virtual void changed();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace platform
