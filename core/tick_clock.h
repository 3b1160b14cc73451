// The PC time of day: a counter of timer ticks since midnight, the timer
// dividing 1,193,182 Hz by 65,536 (about 18.2065 ticks a second, one every
// 54.925 ms). The time of day shown in hundredths follows the counter, so a
// reading changes only at a tick, by 0.05 or 0.06 s, and the counter wraps
// to 0 at midnight after 0x1800B0 ticks, as the BIOS does.
#pragma once

#include <cstdint>

namespace leafshow {

inline constexpr std::int64_t kTimerHz = 1193182;
inline constexpr std::int64_t kTimerCountsPerTick = 65536;
inline constexpr std::int64_t kTicksPerDay = 0x1800B0;  // 1,573,040

// Hundredths of a second since midnight shown at a tick of the day.
std::int64_t hundredthsAtTick(std::int64_t tickOfDay);

// The clock reading at a tick of the day: seconds since midnight, single precision.
float clockReadingAtTick(std::int64_t tickOfDay);

// The tick of the day at which a time of day (in seconds) falls.
std::int64_t tickAtSecondsOfDay(double seconds);

// Ticks counted from a start tick of the day; the reading wraps at midnight.
// The emulated backends step it by hand, real ones from a monotonic clock.
class TickClock {
public:
    explicit TickClock(std::int64_t startTickOfDay = 0) : startTick_(startTickOfDay % kTicksPerDay) {}

    void advance(std::int64_t ticks) { elapsed_ += ticks; }
    std::int64_t elapsed() const { return elapsed_; }
    std::int64_t tickOfDay() const { return (startTick_ + elapsed_) % kTicksPerDay; }
    float reading() const { return clockReadingAtTick(tickOfDay()); }

private:
    std::int64_t startTick_;
    std::int64_t elapsed_ = 0;
};

// The ticks of a real clock: the time of day taken once, then advanced on a
// monotonic clock in nanoseconds (whichever the host has), so a change of the
// wall clock never disturbs the pacing. Pure arithmetic: the host reads its
// own monotonic clock and passes the time in.
class MonotonicTicks {
public:
    // The time of day is secondsOfDay when the monotonic clock reads startNanos.
    MonotonicTicks(std::int64_t startNanos, double secondsOfDay);

    // Timer ticks since midnight (wrapping at midnight) at a monotonic time.
    std::int64_t tickOfDayAt(std::int64_t nanos) const;
    // The first monotonic nanosecond after nanos at which the next tick has begun.
    std::int64_t nextTickAt(std::int64_t nanos) const;

private:
    std::int64_t countsAt(std::int64_t nanos) const;

    std::int64_t startNanos_;
    std::int64_t startCounts_;  // timer counts (1,193,182 a second) since midnight at start
};

// The fixed time of day an emulated clock starts at, so runs repeat exactly:
// the first tick at or after noon.
inline constexpr std::int64_t kNoonTick = 786522;

}  // namespace leafshow
