#pragma once
// The platform clock. Every timing rule of the system (attribution windows,
// pauses between vendor reports, retries, polling loops) reads and waits on
// this clock, so that the simulated session can make time virtual.

#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic ticks; the length of a tick is numer/denom nanoseconds.
    virtual uint64_t machineTime() = 0;
    // False when the machine fails to report its timebase.
    virtual bool timebase(uint32_t& numer, uint32_t& denom) = 0;
    // Seconds since 2001-01-01 00:00:00 UTC (wall time; may jump).
    virtual double absoluteTime() = 0;
    // Monotonic seconds: machine time converted. Run-loop timer dates are on
    // this scale.
    virtual double uptime() = 0;
    // Blocks the calling thread. In the simulated session the wait is virtual:
    // a worker sleeps until the virtual clock reaches its wake time, and the
    // main thread moves the clock forward itself. Negative or NaN waits return
    // at once.
    virtual void sleepFor(double seconds) = 0;
};

// Conversions between machine ticks and seconds for a given timebase, exact to
// the nanosecond for any tick count (the products are taken in 128 bits).
// Negative and NaN seconds convert to 0 ticks; a zero numer or denom gives 0.
double machineToSeconds(uint64_t ticks, uint32_t numer, uint32_t denom);
uint64_t secondsToMachine(double seconds, uint32_t numer, uint32_t denom);

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
inline constexpr double kUnixToAbsoluteOffset = 978307200.0;

// The real clock: CLOCK_MONOTONIC in nanoseconds (timebase 1/1) and
// CLOCK_REALTIME for absolute time.
class SystemClock final : public Clock {
public:
    uint64_t machineTime() override;
    bool timebase(uint32_t& numer, uint32_t& denom) override;
    double absoluteTime() override;
    double uptime() override;
    void sleepFor(double seconds) override;
};

}  // namespace platform
