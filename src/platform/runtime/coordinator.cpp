/*
 * Blocks and wakes threads through condition variables that share one mutex.
 */
#include "platform/runtime/coordinator.h"

namespace platform {

void Coordinator::park(std::unique_lock<std::mutex>& lock, Parker& p) {
    // The flag keeps an unpark that came before the wait; clearing it afterwards readies the
    // Parker for reuse.
    p.cv.wait(lock, [&] { return p.woken; });
    p.woken = false;
}

void Coordinator::unpark(Parker& p) {
    if (p.woken) return;
    p.woken = true;
    p.cv.notify_one();
}

std::thread Coordinator::spawn(std::function<void()> body) { return std::thread(std::move(body)); }

void Coordinator::waitFor(std::unique_lock<std::mutex>& lock, const std::function<bool()>& pred) {
    changed_.wait(lock, pred);
}

void Coordinator::changed() { changed_.notify_all(); }

}  // namespace platform
