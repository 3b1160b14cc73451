/*
 * Pairs the local time of day with a monotonic instant once, at construction; readings and waits
 * then derive from the monotonic clock alone, through ticks_.
 */
#include "platform/posix/real_clock.h"

#include <ctime>

#include "core/tick_clock.h"

namespace leafshow {

namespace {

constexpr std::int64_t kNanosPerSecond = 1000000000;

double localSecondsOfDay() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    // Half a second past noon gives 12 * 3600.0 + 0.5 = 43200.5; the cast keeps the fraction
    // integer division would drop.
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + static_cast<double>(now.tv_nsec) / kNanosPerSecond;
}

}  // namespace

std::int64_t RealClock::monotonicNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying, so a 32-bit time_t cannot overflow.
    return static_cast<std::int64_t>(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
}

RealClock::RealClock() : RealClock(monotonicNanos(), localSecondsOfDay()) {}

RealClock::RealClock(std::int64_t startNanos, double secondsOfDay) : ticks_(startNanos, secondsOfDay) {}

float RealClock::reading() const { return clockReadingAtTick(tickOfDayAt(monotonicNanos())); }

std::int64_t RealClock::nanosUntilNextTick() const {
    const std::int64_t now = monotonicNanos();
    const std::int64_t wait = nextTickAt(now) - now;
    // A difference of zero or less becomes 1.
    return wait > 0 ? wait : 1;
}

}  // namespace leafshow
