/*
 * Reads the system's monotonic and wall clocks, converts between ticks and seconds, and sleeps.
 * Uptime is the monotonic reading passed through the tick conversion with a 1/1 timebase, so the
 * two agree.
 */
#include "platform/runtime/clock.h"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <limits>

namespace platform {

double machineToSeconds(uint64_t ticks, uint32_t numer, uint32_t denom) {
    if (numer == 0 || denom == 0) return 0.0;
    __extension__ using u128 = unsigned __int128;
    u128 ns = static_cast<u128>(ticks) * numer / denom;
    uint64_t whole = static_cast<uint64_t>(ns / 1000000000u);
    uint64_t rest = static_cast<uint64_t>(ns % 1000000000u);
    // Whole seconds and remainder become doubles separately, so a large nanosecond count is not
    // rounded before the division.
    return static_cast<double>(whole) + static_cast<double>(rest) / 1e9;
}

uint64_t secondsToMachine(double seconds, uint32_t numer, uint32_t denom) {
    // Written as !(seconds > 0) so that NaN, which fails every comparison, also gives 0.
    if (numer == 0 || denom == 0 || !(seconds > 0)) return 0;
    long double ns = std::round(static_cast<long double>(seconds) * 1e9L);
    long double ticks = ns * denom / numer;
    // Converting an out-of-range value to uint64_t is undefined, so huge or infinite waits
    // saturate. In range, 1 s at 125/3 gives 1e9 * 3 / 125 = 24000000 ticks.
    if (ticks >= static_cast<long double>(std::numeric_limits<uint64_t>::max()))
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(std::round(ticks));
}

namespace {

timespec now(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return ts;
}

}  // namespace

uint64_t SystemClock::machineTime() {
    timespec ts = now(CLOCK_MONOTONIC);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

bool SystemClock::timebase(uint32_t& numer, uint32_t& denom) {
    numer = 1;
    denom = 1;
    return true;
}

double SystemClock::absoluteTime() {
    timespec ts = now(CLOCK_REALTIME);
    return static_cast<double>(ts.tv_sec) - kUnixToAbsoluteOffset + static_cast<double>(ts.tv_nsec) / 1e9;
}

double SystemClock::uptime() { return machineToSeconds(machineTime(), 1, 1); }

void SystemClock::sleepFor(double seconds) {
    if (!(seconds > 0)) return;
    // Keeps the cast to time_t in range, infinity included; 2.25 s then splits into 2 s and
    // 250000000 ns.
    if (seconds > 1e9) seconds = 1e9;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(seconds);
    ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
    // Resumes after a signal with what remains.
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

}  // namespace platform
