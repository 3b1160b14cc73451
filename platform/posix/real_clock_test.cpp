#include "platform/posix/real_clock.h"

#include <gtest/gtest.h>

#include "core/tick_clock.h"

namespace leafshow {
namespace {

// A real clock started at a time of day moves one tick every 54.925 ms of
// monotonic time and knows exactly when the next tick begins.
TEST(RealClock, TicksFollowTheMonotonicClock) {
    const std::int64_t start = 1000000000;
    const RealClock clock(start, 43200.0);
    const std::int64_t firstTick = clock.tickOfDayAt(start);
    EXPECT_EQ(firstTick, tickAtSecondsOfDay(43200.0));
    std::int64_t at = start;
    for (int tick = 1; tick <= 1000; ++tick) {
        const std::int64_t next = clock.nextTickAt(at);
        ASSERT_EQ(clock.tickOfDayAt(next), firstTick + tick);
        ASSERT_EQ(clock.tickOfDayAt(next - 1), firstTick + tick - 1);
        at = next;
    }
    // 1000 ticks take 54.925 s.
    EXPECT_NEAR(static_cast<double>(at - start) / 1e9, 1000 * 65536.0 / 1193182.0, 0.06);
    // Shortly before local midnight the reading falls back to 0.
    const RealClock nearMidnight(start, 86399.7);
    EXPECT_GT(clockReadingAtTick(nearMidnight.tickOfDayAt(start)), 86399.0f);
    EXPECT_LT(clockReadingAtTick(nearMidnight.tickOfDayAt(start + 300000000)), 1.0f);
}

}  // namespace
}  // namespace leafshow
