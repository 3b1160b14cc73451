#include "platform/web/page_clock.h"

#include <cmath>

#include "core/tick_clock.h"

namespace leafshow {

namespace {

constexpr std::int64_t kNanosPerSecond = 1000000000;

}  // namespace

// Whole nanoseconds keep the arithmetic exact however long the page stays open.
std::int64_t PageClock::nanosOf(double millis) { return std::llround(millis * 1e6); }

PageClock::PageClock(double startMillis, double secondsOfDay)
    : startNanos_(nanosOf(startMillis)), startCounts_(static_cast<std::int64_t>(secondsOfDay * kTimerHz)) {}

// Split into whole seconds and the rest so the products cannot overflow. A
// time before the start (which a monotonic clock never gives) counts as the start.
std::int64_t PageClock::countsAt(std::int64_t nanos) const {
    const std::int64_t elapsed = nanos > startNanos_ ? nanos - startNanos_ : 0;
    return startCounts_ + elapsed / kNanosPerSecond * kTimerHz + elapsed % kNanosPerSecond * kTimerHz / kNanosPerSecond;
}

std::int64_t PageClock::tickOfDayAt(double millis) const {
    return countsAt(nanosOf(millis)) / kTimerCountsPerTick % kTicksPerDay;
}

float PageClock::readingAt(double millis) const { return clockReadingAtTick(tickOfDayAt(millis)); }

// The first whole nanosecond at which the counts reach the next tick,
// found from the exact quotient and then corrected for its rounding.
double PageClock::millisUntilNextTick(double millis) const {
    const std::int64_t now = nanosOf(millis);
    const std::int64_t nextCounts = (countsAt(now) / kTimerCountsPerTick + 1) * kTimerCountsPerTick;
    const std::int64_t countsAhead = nextCounts - startCounts_;
    std::int64_t at = startNanos_ + countsAhead / kTimerHz * kNanosPerSecond +
                      (countsAhead % kTimerHz * kNanosPerSecond + kTimerHz - 1) / kTimerHz;
    while (countsAt(at) < nextCounts) ++at;
    while (at - 1 > now && countsAt(at - 1) >= nextCounts) --at;
    return static_cast<double>(at - now) / 1e6;
}

}  // namespace leafshow
