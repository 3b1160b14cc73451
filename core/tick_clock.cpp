#include "core/tick_clock.h"

#include <cmath>

namespace leafshow {

std::int64_t hundredthsAtTick(std::int64_t tickOfDay) {
    return tickOfDay * (100 * kTimerCountsPerTick) / kTimerHz;
}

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

}  // namespace leafshow
