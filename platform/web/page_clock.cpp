/*
 * Turns the page's fractional milliseconds into whole nanoseconds, has MonotonicTicks count ticks
 * on those, and turns times back into milliseconds for the caller.
 */
#include "platform/web/page_clock.h"

#include <cmath>

namespace leafshow {

// Whole nanoseconds keep the arithmetic exact however long the page stays open.
std::int64_t PageClock::nanosOf(double millis) { return std::llround(millis * 1e6); }

PageClock::PageClock(double startMillis, double secondsOfDay) : ticks_(nanosOf(startMillis), secondsOfDay) {}

std::int64_t PageClock::tickOfDayAt(double millis) const { return ticks_.tickOfDayAt(nanosOf(millis)); }

float PageClock::readingAt(double millis) const { return clockReadingAtTick(tickOfDayAt(millis)); }

double PageClock::millisUntilNextTick(double millis) const {
    const std::int64_t now = nanosOf(millis);
    // Subtracted as integers before the division, so a large page time costs the short wait no
    // precision.
    return static_cast<double>(ticks_.nextTickAt(now) - now) / 1e6;
}

// Fractional milliseconds: rounded down to a whole one, the time would usually fall before the
// tick begins.
double PageClock::nextTickAtMillis(double millis) const { return static_cast<double>(ticks_.nextTickAt(nanosOf(millis))) / 1e6; }

}  // namespace leafshow
