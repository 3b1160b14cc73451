// A number held as the unevaluated sum of two doubles (about 106 significant
// bits), with its own sine and cosine: what the presentation's long double
// expressions are worked out in where long double is plain double (armhf).
// The show's decisions lie too close to their turning points for 53 bits to
// settle them as the x87's 64 do; 106 bits settle every one of them the same
// way (see docs/numbers.md).
//
// Every operation relies on double arithmetic rounding each result to double
// and on nothing being contracted into a fused multiply-add: the build turns
// contraction off, and a target that evaluates double in a wider format
// (the x87) has a long double of its own and does not use this.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>

namespace leafshow {

class DoubleDouble {
public:
    constexpr DoubleDouble() = default;
    constexpr DoubleDouble(double value) : high_(value) {}
    constexpr DoubleDouble(float value) : high_(value) {}
    // Exact for every value of any integer type (a 64-bit one goes in as two halves).
    template <std::integral Integer>
    constexpr DoubleDouble(Integer value) {
        if constexpr (sizeof(Integer) <= 4) {
            high_ = static_cast<double>(value);
        } else {
            const auto wide = static_cast<std::int64_t>(value);
            const auto upper = static_cast<double>(wide >> 32) * 4294967296.0;
            const auto lower = static_cast<double>(wide & 0xFFFFFFFF);
            *this = sum(upper, lower);
        }
    }

    // a + b exactly, for any doubles a and b.
    static constexpr DoubleDouble sum(double a, double b) {
        const double s = a + b;
        const double bPart = s - a;
        return {s, (a - (s - bPart)) + (b - bPart)};
    }
    // a * b exactly (Dekker's product: no fused multiply-add needed).
    static constexpr DoubleDouble product(double a, double b) {
        const double p = a * b;
        const auto [aHigh, aLow] = split(a);
        const auto [bHigh, bLow] = split(b);
        return {p, ((aHigh * bHigh - p) + aHigh * bLow + aLow * bHigh) + aLow * bLow};
    }

    // The double nearest the value and what remains; |low| <= half an ulp of high.
    constexpr double high() const { return high_; }
    constexpr double low() const { return low_; }

    // As a conversion from long double does: to the nearest float or double
    // (ties to even), to an integer toward zero.
    explicit operator float() const;
    explicit constexpr operator double() const { return high_; }
    explicit operator int() const { return static_cast<int>(truncated().high_); }

    friend constexpr DoubleDouble operator-(const DoubleDouble& a) { return {-a.high_, -a.low_}; }
    friend constexpr DoubleDouble operator+(const DoubleDouble& a, const DoubleDouble& b) {
        const DoubleDouble highs = sum(a.high_, b.high_);
        const DoubleDouble lows = sum(a.low_, b.low_);
        const DoubleDouble partial = quickSum(highs.high_, highs.low_ + lows.high_);
        return quickSum(partial.high_, partial.low_ + lows.low_);
    }
    friend constexpr DoubleDouble operator-(const DoubleDouble& a, const DoubleDouble& b) { return a + -b; }
    friend constexpr DoubleDouble operator*(const DoubleDouble& a, const DoubleDouble& b) {
        const DoubleDouble highs = product(a.high_, b.high_);
        return quickSum(highs.high_, highs.low_ + (a.high_ * b.low_ + a.low_ * b.high_));
    }
    // Three steps of long division, each quotient digit taken from the high parts.
    friend constexpr DoubleDouble operator/(const DoubleDouble& a, const DoubleDouble& b) {
        const double q1 = a.high_ / b.high_;
        DoubleDouble rest = a - b * q1;
        const double q2 = rest.high_ / b.high_;
        rest = rest - b * q2;
        const double q3 = rest.high_ / b.high_;
        return quickSum(q1, q2) + q3;
    }
    // Both parts are normalized, so comparing them in turn compares the values.
    friend constexpr bool operator==(const DoubleDouble&, const DoubleDouble&) = default;
    friend constexpr std::partial_ordering operator<=>(const DoubleDouble&, const DoubleDouble&) = default;

    // The largest whole number not above the value.
    DoubleDouble floored() const;
    // Within about 1e-30 of the true sine and cosine of the value, for |value| < 2^40.
    DoubleDouble sine() const;
    DoubleDouble cosine() const;

private:
    constexpr DoubleDouble(double high, double low) : high_(high), low_(low) {}
    // a + b exactly, when |a| >= |b| (or a is 0).
    static constexpr DoubleDouble quickSum(double a, double b) {
        const double s = a + b;
        return {s, b - (s - a)};
    }
    struct Halves {
        double high, low;
    };
    // a = high + low, each with at most 26 significant bits.
    static constexpr Halves split(double a) {
        const double scaled = 134217729.0 * a;  // 2^27 + 1
        const double high = scaled - (scaled - a);
        return {high, a - high};
    }
    DoubleDouble truncated() const { return high_ < 0 ? -(-*this).floored() : floored(); }

    double high_ = 0;
    double low_ = 0;
};

}  // namespace leafshow
