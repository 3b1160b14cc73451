// The sway of one cell: floor(sine * amplitude), the product evaluated in
// long double. Most cells are decided by the same product in double, which
// is off by less than 3e-15; only a product within 1e-9 of a whole number,
// where the two could fall on different sides of it, is redone in long double.
#pragma once

#include <cmath>

namespace leafshow {

inline constexpr double kNearWhole = 1e-9;

inline int swayOffsetOf(double sine, long double exactSine, double amplitude, long double exactAmplitude) {
    const double product = sine * amplitude;
    int whole = static_cast<int>(product);
    if (product < whole) --whole;
    const double fraction = product - whole;
    if (fraction < kNearWhole || fraction > 1 - kNearWhole) return static_cast<int>(floorl(exactSine * exactAmplitude));
    return whole;
}

}  // namespace leafshow
