#include "engine/double_double.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>

namespace leafshow {

void PrintTo(const DoubleDouble& value, std::ostream* out) {
    char text[64];
    std::snprintf(text, sizeof text, "%a + %a", value.high(), value.low());
    *out << text;
}

namespace {

// The type relies on double arithmetic rounding to double; where double is
// evaluated in the x87's registers (i386), long double serves instead.
#if FLT_EVAL_METHOD == 0
#define SKIP_WHERE_DOUBLE_IS_WIDER()
#else
#define SKIP_WHERE_DOUBLE_IS_WIDER() GTEST_SKIP() << "double is evaluated in extended precision here"
#endif

double valueOf(const DoubleDouble& x) { return x.high(); }
// x - y as a double: the difference of two close values is exact in double-double.
double distance(const DoubleDouble& x, const DoubleDouble& y) { return std::fabs((x - y).high()); }

TEST(DoubleDouble, ArithmeticKeepsWhatDoubleLoses) {
    SKIP_WHERE_DOUBLE_IS_WIDER();
    const DoubleDouble tiny = DoubleDouble(1.0) + 0x1p-80;
    EXPECT_EQ(tiny.high(), 1.0);
    EXPECT_EQ(tiny.low(), 0x1p-80);
    EXPECT_EQ((tiny - 1.0).high(), 0x1p-80);
    // (2^27 + 1)^2 = 2^54 + 2^28 + 1: the 1 is past double's 53 bits.
    const DoubleDouble square = DoubleDouble::product(134217729.0, 134217729.0);
    EXPECT_EQ(square.high(), 0x1p54 + 0x1p28);
    EXPECT_EQ(square.low(), 1.0);
    // Quotients to the nearest double-double (Python's mpmath, 400 bits).
    const DoubleDouble tenth = DoubleDouble(1.0) / 10;
    EXPECT_EQ(tenth.high(), 0x1.999999999999ap-4);
    EXPECT_EQ(tenth.low(), -0x1.999999999999ap-58);
    const DoubleDouble third = DoubleDouble(1.0) / 3;
    EXPECT_EQ(third.high(), 0x1.5555555555555p-2);
    EXPECT_EQ(third.low(), 0x1.5555555555555p-56);
    EXPECT_LT(distance(third * 3, 1.0), 0x1p-104);
    // Any 64-bit integer, exactly.
    struct IntegerCase {
        std::int64_t n;
        double high, low;
    } const integers[] = {
        {16777216, 0x1p24, 0},
        {(std::int64_t{1} << 53) + 1, 0x1p53, 1},
        {-(std::int64_t{1} << 62) - 3, -0x1p62, -3},
        {INT64_MAX, 0x1p63, -1},
        {INT64_MIN, -0x1p63, 0},
    };
    for (const IntegerCase& c : integers) {
        const DoubleDouble x(c.n);
        EXPECT_EQ(x.high(), c.high) << c.n;
        EXPECT_EQ(x.low(), c.low) << c.n;
    }
    EXPECT_LT(DoubleDouble(1.0), tiny);
    EXPECT_GT(-DoubleDouble(1.0), -tiny);
    EXPECT_EQ(tiny - 0x1p-80, DoubleDouble(1.0));
}

// As a conversion from long double does: a float to the nearest, ties to even,
// an int toward zero; and the floor toward minus infinity.
TEST(DoubleDouble, ConversionsAndFloorRoundWhereLongDoubleDoes) {
    SKIP_WHERE_DOUBLE_IS_WIDER();
    const double tie = 1.0 + 0x1p-24;  // halfway between the floats 1 and 1 + 2^-23
    struct FloatCase {
        DoubleDouble value;
        float expected;
    } const floats[] = {
        {tie, 1.0f},                                                 // a tie, to even
        {DoubleDouble(tie) + 0x1p-90, 1.0f + 0x1p-23f},              // just above it
        {DoubleDouble(tie) - 0x1p-90, 1.0f},                         // just below it
        {DoubleDouble(1.0 + 0x1.8p-23) + 0x1p-90, 1.0f + 0x1p-22f},  // a tie up to even, pushed further
        {DoubleDouble(1.0 + 0x1.8p-23) - 0x1p-90, 1.0f + 0x1p-23f},
        {-(DoubleDouble(tie) + 0x1p-90), -1.0f - 0x1p-23f},
        {DoubleDouble(1.0) - 0x1p-90, 1.0f},  // high a float already
        {DoubleDouble(0.1), 0.1f},
    };
    for (const FloatCase& c : floats) EXPECT_EQ(static_cast<float>(c.value), c.expected) << ::testing::PrintToString(c.value);

    struct WholeCase {
        DoubleDouble value, floor;
        int truncated;
    } const wholes[] = {
        {DoubleDouble(3.0) - 0x1p-80, 2.0, 2},
        {DoubleDouble(3.0) + 0x1p-80, 3.0, 3},
        {DoubleDouble(-3.0) + 0x1p-80, -3.0, -2},
        {DoubleDouble(-3.0) - 0x1p-80, -4.0, -3},
        {DoubleDouble(-6.5), -7.0, -6},
        {DoubleDouble(0x1p60) + 0.5, 0x1p60, 0},
        {DoubleDouble(0x1p60) - 0.5, DoubleDouble(0x1p60) - 1.0, 0},
    };
    for (const WholeCase& c : wholes) {
        EXPECT_EQ(c.value.floored(), c.floor) << ::testing::PrintToString(c.value);
        if (c.truncated != 0) {
            EXPECT_EQ(static_cast<int>(c.value), c.truncated) << ::testing::PrintToString(c.value);
        }
    }
}

// Sines and cosines of the kinds of argument the show takes (n / 100 up to
// where frameCount stops, the phases as floats, the height map's quotients,
// a negative one), against values worked out with Python's mpmath at 400
// bits; the tolerance allows for the quotients' own rounding.
TEST(DoubleDouble, SineAndCosineAgreeWithAWorkedOutReference) {
    SKIP_WHERE_DOUBLE_IS_WIDER();
    struct Case {
        DoubleDouble x;
        double sineHigh, sineLow, cosineHigh, cosineLow;
    } const cases[] = {
        {DoubleDouble(1) / 100, 0x1.47acae915e807p-7, 0x1.01d8ca15d9085p-62, 0x1.fff9724ad97aap-1, 0x1.0a086026cf7b9p-56},
        {DoubleDouble(8333778) / 100, -0x1.5da093f058670p-1, 0x1.07891944d631ap-55, -0x1.7609d98231a78p-1, 0x1.c887b7f1230ebp-55},
        {DoubleDouble(16777216 + 999) / 100, 0x1.8d7d6e170b9c3p-1, 0x1.3d074e26e4a19p-57, -0x1.42b7575e879f7p-1, -0x1.f783d8b08fa73p-56},
        {DoubleDouble(0x1.ed03eap+17f), -0x1.cc04c774f5ed0p-20, 0x1.6a9dd2507bbfap-76, -0x1.fffffffffcc56p-1, 0x1.2ce32d75bb35dp-57},
        {DoubleDouble(1048576.0f), 0x1.526ccb2fc8656p-2, -0x1.312bfebafe1dfp-56, 0x1.e33ada92fe2aep-1, -0x1.420bfaf737b2dp-57},
        {DoubleDouble(0x1.249448p+16f), -0x1.ffffffffffa76p-1, -0x1.5e67287e52651p-55, -0x1.2d36e14ab1d78p-21, -0x1.2c6fdad2c91e1p-77},
        {DoubleDouble(99) / DoubleDouble(6.36f), 0x1.21b0784e19b1bp-3, 0x1.98c31381ff6c4p-58, -0x1.fada2044f89ffp-1,
         -0x1.c7eddf6ef41b6p-61},
        {DoubleDouble(-7.5), -0x1.e041886fcae30p-1, 0x1.6a580d5f1e13ap-55, 0x1.62f45e66f5c2fp-2, -0x1.f77311f798ea2p-57},
    };
    for (const Case& c : cases) {
        const double tolerance = 1e-30 + std::fabs(valueOf(c.x)) * 0x1p-104;
        EXPECT_LT(distance(c.x.sine(), DoubleDouble(c.sineHigh) + c.sineLow), tolerance) << ::testing::PrintToString(c.x);
        EXPECT_LT(distance(c.x.cosine(), DoubleDouble(c.cosineHigh) + c.cosineLow), tolerance) << ::testing::PrintToString(c.x);
    }
}

// Where this machine's long double has as many bits (binary128, IBM's
// double-double), its sinl and cosl must agree with these to within both
// formats' rounding over the whole range of the show's arguments; on the x87,
// to within its 64 bits for arguments both hold exactly.
TEST(DoubleDouble, SineAndCosineAgreeWithLongDouble) {
    SKIP_WHERE_DOUBLE_IS_WIDER();
    if (LDBL_MANT_DIG < 64) GTEST_SKIP() << "long double here is double";
    auto toDoubleDouble = [](long double x) {
        const auto high = static_cast<double>(x);
        return DoubleDouble(high) + static_cast<double>(x - high);
    };
    const bool wide = LDBL_MANT_DIG >= 106;
    double worst = 0;
    for (std::int64_t n = 1; n <= 16777216 + 1000; n += 977) {
        // n / 100 where both formats hold it, else a float phase of about that size.
        const DoubleDouble x = wide ? DoubleDouble(n) / 100 : DoubleDouble(static_cast<float>(n) / 16);
        const long double xl = wide ? static_cast<long double>(n) / 100 : static_cast<long double>(static_cast<float>(n) / 16);
        const double tolerance = wide ? 1e-30 + std::fabs(valueOf(x)) * 0x1p-102 : 0x1p-62;
        const double sineError = distance(x.sine(), toDoubleDouble(sinl(xl)));
        const double cosineError = distance(x.cosine(), toDoubleDouble(cosl(xl)));
        ASSERT_LT(sineError, tolerance) << n;
        ASSERT_LT(cosineError, tolerance) << n;
        worst = std::max({worst, sineError, cosineError});
    }
    std::printf("largest difference from long double: %.2g\n", worst);
}

}  // namespace
}  // namespace leafshow
