#include "sim/virtual_clock.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/runtime/loop_agenda.h"

namespace sim {
namespace {

// Clocks alive in the process, so that a thread ending after its clock went
// away does not touch it.
std::mutex g_liveMutex;
std::set<VirtualClock*> g_live;

// How the current thread takes part: counted while it is runnable.
struct Participation {
    VirtualClock* clock = nullptr;
    bool counted = false;
    ~Participation();
};
thread_local Participation t_part;

constexpr int64_t kDay = int64_t{86400} * 1000000000;

[[noreturn]] void fatal(const char* what) {
    std::fprintf(stderr, "sim: %s\n", what);
    std::abort();
}

}  // namespace

// A thread that slept on the clock without being spawned by it (a test's own
// thread) stops counting when it ends.
Participation::~Participation() {
    if (!clock || !counted) return;
    std::lock_guard live(g_liveMutex);
    if (!g_live.count(clock)) return;
    std::lock_guard lock(clock->mutex());
    counted = false;
    clock->releaseFinishedThread();
}

void VirtualClock::releaseFinishedThread() {
    --busy_;
    driverCv_.notify_all();
}

VirtualClock::VirtualClock()
    : main_(std::this_thread::get_id()),
      now_(platform::secondsToNanos(kStartUptime)),
      absoluteAtZero_(kStartAbsolute - kStartUptime) {
    std::lock_guard live(g_liveMutex);
    g_live.insert(this);
}

VirtualClock::~VirtualClock() {
    std::lock_guard live(g_liveMutex);
    g_live.erase(this);
}

int64_t VirtualClock::nowNanos() {
    std::lock_guard lock(mutex());
    return now_;
}

uint64_t VirtualClock::machineTime() {
    std::lock_guard lock(mutex());
    __extension__ using u128 = unsigned __int128;
    return static_cast<uint64_t>(static_cast<u128>(now_) * denom_ / numer_);
}

bool VirtualClock::timebase(uint32_t& numer, uint32_t& denom) {
    std::lock_guard lock(mutex());
    if (timebaseFails_) return false;
    numer = numer_;
    denom = denom_;
    return true;
}

double VirtualClock::absoluteTime() {
    std::lock_guard lock(mutex());
    return absoluteAtZero_ + platform::nanosToSeconds(now_);
}

double VirtualClock::uptime() { return platform::nanosToSeconds(nowNanos()); }

void VirtualClock::setTimebase(uint32_t numer, uint32_t denom) {
    if (numer == 0 || denom == 0) fatal("a timebase needs a non-zero numer and denom");
    std::lock_guard lock(mutex());
    numer_ = numer;
    denom_ = denom;
}

void VirtualClock::setTimebaseFails(bool fails) {
    std::lock_guard lock(mutex());
    timebaseFails_ = fails;
}

void VirtualClock::setAbsoluteTime(double seconds) {
    std::lock_guard lock(mutex());
    absoluteAtZero_ = seconds - platform::nanosToSeconds(now_);
}

void VirtualClock::attach(MainLoopDriver* loop) {
    std::lock_guard lock(mutex());
    loop_ = loop;
}

void VirtualClock::sleepFor(double seconds) {
    if (!(seconds > 0)) return;
    int64_t ns = platform::secondsToNanos(seconds);
    if (ns <= 0) return;
    if (onMainThread()) {
        drive(nowNanos() + ns, false);
        return;
    }
    std::unique_lock lock(mutex());
    Parker p;
    auto key = std::make_pair(now_ + ns, ++sleepSeq_);
    sleepers_.emplace(key, &p);
    park(lock, p);
}

void VirtualClock::park(std::unique_lock<std::mutex>& lock, Parker& p) {
    if (onMainThread()) fatal("the main thread would block on a worker; nothing could wake it");
    Participation& me = t_part;
    if (me.clock != this) {
        me.clock = this;
        me.counted = false;
    }
    if (me.counted) {
        me.counted = false;
        --busy_;
        driverCv_.notify_all();
    }
    p.cv.wait(lock, [&] { return p.woken; });
    p.woken = false;
    me.counted = true;  // unpark counted it runnable
}

void VirtualClock::unpark(Parker& p) {
    if (p.woken) return;
    p.woken = true;
    ++busy_;
    p.cv.notify_one();
}

std::thread VirtualClock::spawn(std::function<void()> body) {
    ++busy_;  // runnable from now on; the caller holds the lock
    return std::thread([this, body = std::move(body)] {
        t_part.clock = this;
        t_part.counted = true;
        body();
        std::lock_guard lock(mutex());
        if (t_part.counted) releaseFinishedThread();
        t_part = Participation{};
    });
}

void VirtualClock::changed() {
    wakeWaitersLocked();
    driverCv_.notify_all();
}

// A waiting worker counts as blocked, not runnable, or the clock would wait
// for it while it waits for a sleeper; it is counted again in the same hold
// of the lock that makes its condition true.
void VirtualClock::wakeWaitersLocked() {
    for (auto it = waiters_.begin(); it != waiters_.end();) {
        if ((*it->first)()) {
            unpark(*it->second);
            it = waiters_.erase(it);
        } else {
            ++it;
        }
    }
}

void VirtualClock::waitFor(std::unique_lock<std::mutex>& lock, const std::function<bool()>& pred) {
    if (!onMainThread()) {
        Parker p;
        while (!pred()) {
            waiters_.emplace_back(&pred, &p);
            park(lock, p);
        }
        return;
    }
    // The main thread waits as if it slept: workers run on, in time order.
    int64_t start = now_;
    for (;;) {
        if (pred()) return;
        if (busy_ > 0) {
            driverCv_.wait(lock);
            continue;
        }
        if (sleepers_.empty() || sleepers_.begin()->first.first - start > kDay)
            fatal("the main thread waits for a worker that never finishes");
        auto it = sleepers_.begin();
        if (it->first.first > now_) now_ = it->first.first;
        Parker* p = it->second;
        sleepers_.erase(it);
        unpark(*p);
    }
}

void VirtualClock::drive(std::optional<int64_t> target, bool fireMain, const std::function<bool()>& until) {
    if (!onMainThread()) fatal("only the main thread moves the virtual clock");
    std::unique_lock lock(mutex());
    auto mainDue = [&] { return fireMain && loop_ && loop_->hasDueWorkLocked(now_); };
    for (;;) {
        driverCv_.wait(lock, [&] { return busy_ == 0 || mainDue(); });
        if (mainDue()) {
            lock.unlock();
            loop_->runPass();
            lock.lock();
            continue;
        }
        if (until && until()) return;
        std::optional<int64_t> sleeper;
        if (!sleepers_.empty()) sleeper = sleepers_.begin()->first.first;
        std::optional<int64_t> timer;
        if (fireMain && loop_) timer = loop_->nextDateLocked();
        // At equal times the waiting workers go first.
        bool takeSleeper = sleeper && (!timer || *sleeper <= *timer);
        std::optional<int64_t> next = takeSleeper ? sleeper : timer;
        if (!next || (target && *next > *target)) {
            if (target && now_ < *target) now_ = *target;
            return;
        }
        if (*next > now_) now_ = *next;
        if (takeSleeper) {
            auto it = sleepers_.begin();
            Parker* p = it->second;
            sleepers_.erase(it);
            unpark(*p);
        }
        // Otherwise the timer is due now, and the next round runs it.
    }
}

}  // namespace sim
