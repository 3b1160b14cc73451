#include "engine/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace leafshow {
namespace {

// The presentation's figures depend on expressions keeping a 64-bit
// significand until they are stored. On x86-64 long double must be the x87
// extended format; elsewhere the README says what is used instead.
TEST(Numbers, ExpressionsUseThe64BitSignificandFormat) {
    std::printf("long double: %d-bit significand\n", std::numeric_limits<long double>::digits);
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(std::numeric_limits<long double>::digits, 64);
#else
    EXPECT_GE(std::numeric_limits<long double>::digits, 53);
#endif
}

TEST(Numbers, ConstantsAreTheNearestSingles) {
    EXPECT_EQ(Ext{0.05f}, 0.0500000007450580596923828125L);
    EXPECT_EQ(Ext{0.03f}, 0.02999999932944774627685546875L);
    EXPECT_EQ(Ext{6.36f}, 6.360000133514404296875L);
    EXPECT_EQ(Ext{0.01f}, 0.00999999977648258209228515625L);
}

TEST(Numbers, FloorGoesTowardMinusInfinityAndRoundingHappensOnStore) {
    EXPECT_EQ(floorl(-6.5L), -7.0L);
    EXPECT_EQ(floorl(-0.0000076L), -1.0L);
    // 1 + 2^-30 survives in long double but not in a float.
    const Ext sum = Ext{1.0f} + 0x1p-30L;
    EXPECT_GT(sum, 1.0L);
    EXPECT_EQ(store(sum), 1.0f);
}

}  // namespace
}  // namespace leafshow
