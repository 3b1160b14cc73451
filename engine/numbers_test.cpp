#include "engine/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

namespace leafshow {
namespace {

// The presentation's figures depend on expressions keeping at least a 64-bit
// significand until they are stored. On x86 long double must be the x87
// extended format; elsewhere long double if it is as wide, else the double-double.
TEST(Numbers, ExpressionsUseAtLeastThe64BitSignificand) {
    std::printf("long double: %d-bit significand; expressions in %s\n", std::numeric_limits<long double>::digits,
                std::is_same_v<Ext, long double> ? "long double" : "double-double");
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(std::numeric_limits<long double>::digits, 64);
#endif
    EXPECT_EQ((std::is_same_v<Ext, long double>), std::numeric_limits<long double>::digits >= 64);
}

TEST(Numbers, ConstantsAreTheNearestSingles) {
    EXPECT_EQ(Ext{0.05f}, Ext{0.0500000007450580596923828125});
    EXPECT_EQ(Ext{0.03f}, Ext{0.02999999932944774627685546875});
    EXPECT_EQ(Ext{6.36f}, Ext{6.360000133514404296875});
    EXPECT_EQ(Ext{0.01f}, Ext{0.00999999977648258209228515625});
}

TEST(Numbers, FloorGoesTowardMinusInfinityAndRoundingHappensOnStore) {
    EXPECT_EQ(extFloor(Ext{-6.5}), Ext{-7.0});
    EXPECT_EQ(extFloor(Ext{-0.0000076}), Ext{-1.0});
    // 1 + 2^-30 survives in an expression but not in a float.
    const Ext sum = Ext{1.0f} + Ext{0x1p-30};
    EXPECT_GT(sum, Ext{1.0});
    EXPECT_EQ(store(sum), 1.0f);
}

// A float result is a float wherever it is used next. On the x87 (i386) a
// result that skipped its rounding would still hold 2^24 + 1, or a sum
// carried in 64 bits, and a comparison right after would see that.
TEST(Numbers, ResultsAreRoundedWhereTheyAreMade) {
    volatile float unknown = 16777216.0f;  // not a constant the compiler could fold
    const float whole = unknown;
    const float sum = storedSum(whole, 1.0f);
    EXPECT_TRUE(sum == whole);
    EXPECT_TRUE(static_cast<double>(sum) - static_cast<double>(whole) == 0.0);
    const float third = store(Ext{whole} / 3 + Ext{0.25});
    EXPECT_TRUE(static_cast<double>(third) == 5592405.5) << third;
}

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// storedSum works in double what the formula works in long double: it must
// give the formula's float for the engine's own sums, for sums
// that round to a tie or just off one, and for random floats of any size.
TEST(Numbers, SumsInDoubleAreTheLongDoubleSums) {
    std::vector<std::pair<float, float>> cases = {
        {16777215.0f, 1},       {16777216.0f, 1},   {1048575.9f, 0.05f}, {1048576.0f, 0.05f},
        {524287.97f, 0.03f},    {524288.0f, 0.03f}, {4354.0f, 0.5f},     {43200.03f, 0.01f},
        {86399.99f, 0.01f},     {1.0f, 0x1p-24f},   {1.0f, 0x1.8p-24f},  {1.0f, -0x1p-25f},
        {0x1p100f, 0x1p-100f},  {3e38f, 3e38f},     {-1.5f, 1.5f},       {0x1.fffffep127f, 0x1p103f},
        {0x1p-149f, 0x1p-149f},
    };
    std::mt19937 random(20240101);
    std::uniform_int_distribution<std::uint32_t> anyBits;
    std::uniform_int_distribution<int> exponents(-30, 30);
    for (int i = 0; i < 2000000; ++i) {
        float a, b;
        const std::uint32_t bitsA = anyBits(random), bitsB = anyBits(random);
        std::memcpy(&a, &bitsA, sizeof a);
        std::memcpy(&b, &bitsB, sizeof b);
        // Half the pairs have near exponents, where sums carry and cancel.
        if (i % 2 == 0) b = std::ldexp(a, exponents(random)) * (i % 4 == 0 ? -1.0f : 1.0f) + b * 0x1p-40f;
        cases.emplace_back(a, b);
    }
    for (const auto& [a, b] : cases) {
        const float expected = store(Ext{a} + Ext{b});
        if (std::isnan(expected)) continue;
        ASSERT_EQ(bitsOf(storedSum(a, b)), bitsOf(expected)) << a << " + " << b;
    }
}

}  // namespace
}  // namespace leafshow
