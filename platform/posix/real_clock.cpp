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
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + static_cast<double>(now.tv_nsec) / kNanosPerSecond;
}

}  // namespace

std::int64_t RealClock::monotonicNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
}

RealClock::RealClock() : RealClock(monotonicNanos(), localSecondsOfDay()) {}

RealClock::RealClock(std::int64_t startNanos, double secondsOfDay)
    : startNanos_(startNanos), startCounts_(static_cast<std::int64_t>(secondsOfDay * kTimerHz)) {}

std::int64_t RealClock::countsAt(std::int64_t nanos) const {
    // Split into whole seconds and the rest so the products cannot overflow.
    const std::int64_t elapsed = nanos - startNanos_;
    const std::int64_t seconds = elapsed / kNanosPerSecond;
    const std::int64_t rest = elapsed % kNanosPerSecond;
    return startCounts_ + seconds * kTimerHz + rest * kTimerHz / kNanosPerSecond;
}

std::int64_t RealClock::tickOfDayAt(std::int64_t nanos) const {
    return (countsAt(nanos) / kTimerCountsPerTick) % kTicksPerDay;
}

std::int64_t RealClock::nextTickAt(std::int64_t nanos) const {
    const std::int64_t nextCounts = (countsAt(nanos) / kTimerCountsPerTick + 1) * kTimerCountsPerTick;
    const std::int64_t countsAhead = nextCounts - startCounts_;
    // The first nanosecond at which countsAt reaches nextCounts.
    const std::int64_t seconds = countsAhead / kTimerHz;
    const std::int64_t rest = countsAhead % kTimerHz;
    std::int64_t at = startNanos_ + seconds * kNanosPerSecond + (rest * kNanosPerSecond + kTimerHz - 1) / kTimerHz;
    while (countsAt(at) < nextCounts) ++at;
    while (countsAt(at - 1) >= nextCounts) --at;
    return at;
}

float RealClock::reading() const { return clockReadingAtTick(tickOfDayAt(monotonicNanos())); }

std::int64_t RealClock::nanosUntilNextTick() const {
    const std::int64_t now = monotonicNanos();
    const std::int64_t wait = nextTickAt(now) - now;
    return wait > 0 ? wait : 1;
}

}  // namespace leafshow
