#include "engine/double_double.h"

#include <array>
#include <cmath>
#include <limits>

namespace leafshow {

namespace {

// pi / 2 as the sum of four doubles (about 218 bits), and 2 / pi to find the quadrant.
constexpr double kHalfPi[] = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54, -0x1.f1976b7ed8fbcp-110, 0x1.4cf98e804177dp-164};
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// The sine and cosine of a / 64 for a = 0 .. 51, summed as Taylor series
// when the program is compiled: for |a / 64| < 0.8 the terms up to the 33rd
// power leave less than 1e-37 out.
constexpr int kTableSteps = 64;
struct SineTable {
    std::array<DoubleDouble, 52> sine{}, cosine{};
};

constexpr SineTable makeSineTable() {
    SineTable table;
    for (int a = 0; a < static_cast<int>(table.sine.size()); ++a) {
        const DoubleDouble x = DoubleDouble(a) / kTableSteps;
        const DoubleDouble square = x * x;
        DoubleDouble sineTerm = x, cosineTerm = 1.0;
        DoubleDouble sine = x, cosine = 1.0;
        for (int n = 2; n <= 33; n += 2) {
            cosineTerm = -(cosineTerm * square) / static_cast<double>((n - 1) * n);
            sineTerm = -(sineTerm * square) / static_cast<double>(n * (n + 1));
            cosine = cosine + cosineTerm;
            sine = sine + sineTerm;
        }
        table.sine[static_cast<std::size_t>(a)] = sine;
        table.cosine[static_cast<std::size_t>(a)] = cosine;
    }
    return table;
}

constexpr SineTable kSineTable = makeSineTable();

// The reciprocals the short series need in full precision.
constexpr DoubleDouble kSixth = DoubleDouble(1.0) / 6.0;
constexpr DoubleDouble kOneOver120 = DoubleDouble(1.0) / 120.0;
constexpr DoubleDouble kOneOver24 = DoubleDouble(1.0) / 24.0;

struct SineAndCosine {
    DoubleDouble sine, cosine;
};

// For |t| <= 1/128: from the fifth power on, a term is below 3e-13 * |t| and
// double carries it with room to spare; the seventh-power term is below 5e-19,
// and what the series leave out below 1e-37.
SineAndCosine shortSeries(const DoubleDouble& t) {
    const DoubleDouble square = t * t;
    const double u = square.high();
    const double sineTail = -1.0 / 5040 + u * (1.0 / 362880 + u * (-1.0 / 39916800 + u * (1.0 / 6227020800)));
    const double cosineTail = -1.0 / 720 + u * (1.0 / 40320 + u * (-1.0 / 3628800 + u * (1.0 / 479001600)));
    const DoubleDouble sineRest = -kSixth + square * (kOneOver120 + square * sineTail);
    const DoubleDouble cosineRest = DoubleDouble(-0.5) + square * (kOneOver24 + square * cosineTail);
    return {t + (t * square) * sineRest, DoubleDouble(1.0) + square * cosineRest};
}

// x = k pi / 2 + r with |r| <= pi / 4 (a hair more next to an odd multiple
// of pi / 4), then r = a / 64 + t with |t| <= 1/128: the sine and cosine of r
// from the table and the short series, and k's quadrant. The products of k
// with the first two parts of pi / 2 are exact, so subtracting them from a
// nearby x loses nothing.
SineAndCosine reduced(const DoubleDouble& x, int& quadrant) {
    const double k = std::nearbyint(x.high() * kTwoOverPi);
    DoubleDouble r = x - DoubleDouble::product(k, kHalfPi[0]);
    r = r - DoubleDouble::product(k, kHalfPi[1]);
    r = r - DoubleDouble(k * kHalfPi[2] + k * kHalfPi[3]);
    quadrant = static_cast<int>(static_cast<std::int64_t>(k) & 3);

    const double a = std::nearbyint(r.high() * kTableSteps);
    const auto row = static_cast<std::size_t>(std::fabs(a));
    const SineAndCosine small = shortSeries(r - DoubleDouble(a / kTableSteps));
    const DoubleDouble tableSine = a < 0 ? -kSineTable.sine[row] : kSineTable.sine[row];
    const DoubleDouble& tableCosine = kSineTable.cosine[row];
    return {tableSine * small.cosine + tableCosine * small.sine, tableCosine * small.cosine - tableSine * small.sine};
}

}  // namespace

// Rounding high alone gives the nearest float unless high lies exactly
// halfway between two floats; then low says on which side the value is.
DoubleDouble::operator float() const {
    const auto nearest = static_cast<float>(high_);
    const double error = high_ - nearest;
    if (low_ == 0 || error == 0) return nearest;
    const float beyond =
        std::nextafter(nearest, error > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
    if (error != beyond - high_) return nearest;
    return (low_ > 0) == (error > 0) ? beyond : nearest;
}

// When high is not whole, the value lies between the same whole numbers as
// high (low is less than half the spacing of doubles there).
DoubleDouble DoubleDouble::floored() const {
    const double whole = std::floor(high_);
    if (whole != high_) return whole;
    return sum(whole, std::floor(low_));
}

DoubleDouble DoubleDouble::sine() const {
    int quadrant = 0;
    const SineAndCosine r = reduced(*this, quadrant);
    switch (quadrant) {
    case 0: return r.sine;
    case 1: return r.cosine;
    case 2: return -r.sine;
    default: return -r.cosine;
    }
}

DoubleDouble DoubleDouble::cosine() const {
    int quadrant = 0;
    const SineAndCosine r = reduced(*this, quadrant);
    switch (quadrant) {
    case 0: return r.cosine;
    case 1: return -r.sine;
    case 2: return -r.cosine;
    default: return r.sine;
    }
}

}  // namespace leafshow
