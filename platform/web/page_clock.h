// The page's clock: the PC time of day of the other hosts (see
// core/tick_clock.h), started from the local time of day taken once and then
// advanced on the page's monotonic milliseconds (performance.now()), so a
// change of the wall clock never disturbs the show's pacing.
#pragma once

#include <cstdint>

#include "core/tick_clock.h"

namespace leafshow {

class PageClock {
public:
    // The time of day is secondsOfDay when the monotonic clock reads startMillis.
    PageClock(double startMillis, double secondsOfDay);

    // Timer ticks since midnight (wrapping at midnight) at a monotonic time.
    std::int64_t tickOfDayAt(double millis) const;
    float readingAt(double millis) const;
    // Milliseconds from millis until the next tick begins (more than 0).
    double millisUntilNextTick(double millis) const;
    // The monotonic time at which the tick after millis begins.
    double nextTickAtMillis(double millis) const;

private:
    static std::int64_t nanosOf(double millis);

    MonotonicTicks ticks_;
};

}  // namespace leafshow
