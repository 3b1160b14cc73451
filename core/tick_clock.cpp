#include "core/tick_clock.h"

#include <cmath>

namespace leafshow {

std::int64_t hundredthsAtTick(std::int64_t tickOfDay) { return tickOfDay * (100 * kTimerCountsPerTick) / kTimerHz; }

// The time of day as hours, minutes, seconds and hundredths, put back together
// as ((h*60 + m)*60 + s)*100 + hh and divided by 100: the same number as the
// hundredths over 100, rounded once to single precision. The hundredths of a
// day (below 2^24) and 100 are floats, and the quotient of two floats rounded
// to double and then to float is the float long double would give (double has
// more than 2 x 24 + 2 bits), so double serves, fast on every target.
float clockReadingAtTick(std::int64_t tickOfDay) {
    const auto hundredths = static_cast<double>(hundredthsAtTick(tickOfDay));
    return static_cast<float>(hundredths / 100);
}

std::int64_t tickAtSecondsOfDay(double seconds) {
    const long double ticks = static_cast<long double>(seconds) * kTimerHz / kTimerCountsPerTick;
    const auto tick = static_cast<std::int64_t>(floorl(ticks));
    return ((tick % kTicksPerDay) + kTicksPerDay) % kTicksPerDay;
}

namespace {
constexpr std::int64_t kNanosPerSecond = 1000000000;
}  // namespace

MonotonicTicks::MonotonicTicks(std::int64_t startNanos, double secondsOfDay)
    : startNanos_(startNanos), startCounts_(static_cast<std::int64_t>(secondsOfDay * kTimerHz)) {}

// Split into whole seconds and the rest so the products cannot overflow. A
// time before the start (which a monotonic clock never gives) counts as the start.
std::int64_t MonotonicTicks::countsAt(std::int64_t nanos) const {
    const std::int64_t elapsed = nanos > startNanos_ ? nanos - startNanos_ : 0;
    return startCounts_ + elapsed / kNanosPerSecond * kTimerHz + elapsed % kNanosPerSecond * kTimerHz / kNanosPerSecond;
}

std::int64_t MonotonicTicks::tickOfDayAt(std::int64_t nanos) const { return countsAt(nanos) / kTimerCountsPerTick % kTicksPerDay; }

// Found from the exact quotient, then corrected for its rounding.
std::int64_t MonotonicTicks::nextTickAt(std::int64_t nanos) const {
    const std::int64_t nextCounts = (countsAt(nanos) / kTimerCountsPerTick + 1) * kTimerCountsPerTick;
    const std::int64_t countsAhead = nextCounts - startCounts_;
    std::int64_t at =
        startNanos_ + countsAhead / kTimerHz * kNanosPerSecond + (countsAhead % kTimerHz * kNanosPerSecond + kTimerHz - 1) / kTimerHz;
    while (countsAt(at) < nextCounts) ++at;
    while (at - 1 > nanos && countsAt(at - 1) >= nextCounts) --at;
    return at;
}

}  // namespace leafshow
