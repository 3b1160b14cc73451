#include "platform/tick_clock.h"

#include <gtest/gtest.h>

namespace leafshow {
namespace {

// The time of day moves only at ticks, by 5 or 6 hundredths, and wraps to 0
// at midnight; one tick is 65536 / 1193182 s, 54.925 ms.
TEST(TickClock, ReadingsStepByFiveOrSixHundredthsAndWrapAtMidnight) {
    std::int64_t fives = 0, sixes = 0;
    for (std::int64_t tick = 1; tick < kTicksPerDay; ++tick) {
        const std::int64_t step = hundredthsAtTick(tick) - hundredthsAtTick(tick - 1);
        ASSERT_TRUE(step == 5 || step == 6) << tick;
        (step == 5 ? fives : sixes)++;
    }
    EXPECT_GT(fives, sixes);
    EXPECT_LT(hundredthsAtTick(kTicksPerDay - 1), 8640000);

    TickClock clock(kTicksPerDay - 1);
    EXPECT_EQ(clock.reading(), 86399.79f);
    clock.advance(1);
    EXPECT_EQ(clock.reading(), 0.0f);
    clock.advance(1);
    EXPECT_EQ(clock.reading(), 0.05f);
}

TEST(TickClock, TimeOfDayMapsToItsTick) {
    EXPECT_EQ(tickAtSecondsOfDay(0), 0);
    EXPECT_EQ(tickAtSecondsOfDay(0.0549), 0);
    EXPECT_EQ(tickAtSecondsOfDay(0.0550), 1);
    EXPECT_EQ(clockReadingAtTick(kNoonTick), 43200.03f);
    EXPECT_LT(clockReadingAtTick(kNoonTick - 1), 43200.0f);
}

}  // namespace
}  // namespace leafshow

#include "platform/real_clock.h"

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
