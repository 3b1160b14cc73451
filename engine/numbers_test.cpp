#include "engine/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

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

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// storedSum works in double what the formula works in long double: on
// x86-64 it must give the x87's float for the engine's own sums, for sums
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
