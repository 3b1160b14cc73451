// The clock of a real run: the local time of day is taken once at start and
// then advanced on the monotonic clock, so NTP adjustments or daylight-saving
// changes never disturb pacing. Readings follow the timer tick exactly as the
// emulated clock does (see tick_clock.h).
#pragma once

#include <cstdint>

#include "core/tick_clock.h"

namespace leafshow {

class RealClock {
public:
    // Starts at the local time of day now.
    RealClock();
    // Starts at secondsOfDay when the monotonic clock reads startNanos (tests).
    RealClock(std::int64_t startNanos, double secondsOfDay);

    static std::int64_t monotonicNanos();

    // Timer ticks since midnight (wrapping at midnight) at a monotonic time.
    std::int64_t tickOfDayAt(std::int64_t nanos) const { return ticks_.tickOfDayAt(nanos); }
    // The monotonic time at which the tick after the one at nanos begins.
    std::int64_t nextTickAt(std::int64_t nanos) const { return ticks_.nextTickAt(nanos); }

    float reading() const;
    // Nanoseconds from now until the next tick (at least 1).
    std::int64_t nanosUntilNextTick() const;

private:
    MonotonicTicks ticks_;
};

}  // namespace leafshow
