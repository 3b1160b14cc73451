#include "core/tick_clock.h"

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

// The reading is worked out in double; at every tick of the day it must be
// the float of the hundredths over 100 worked out in long double.
TEST(TickClock, ReadingIsTheLongDoubleQuotientAtEveryTick) {
    for (std::int64_t tick = 0; tick < kTicksPerDay; ++tick) {
        const long double hundredths = static_cast<long double>(hundredthsAtTick(tick));
        ASSERT_EQ(clockReadingAtTick(tick), static_cast<float>(hundredths / 100)) << tick;
    }
}

}  // namespace
}  // namespace leafshow
