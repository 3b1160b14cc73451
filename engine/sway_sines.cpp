#include "engine/sway_sines.h"

#include <algorithm>
#include <cmath>

namespace leafshow {

SwaySines::SwaySines() {
    for (int f = 0; f < 100; ++f) {
        sinOfHundredths_[static_cast<std::size_t>(f)] = std::sin(f / 100.0);
        cosOfHundredths_[static_cast<std::size_t>(f)] = std::cos(f / 100.0);
    }
}

Ext SwaySines::exactSineOf(std::int64_t n) { return extSin(static_cast<Ext>(n) / 100); }

// Each part is within an ulp or two of its true value, so the sum is within
// about 5e-16 of sin(n / 100); sinl's own argument, n / 100 rounded to long
// double, is off by up to 1e-14 when n nears 2^24, so the ring is within 2e-14
// of the long double sine, far inside the quick test's margin of 1e-9 / 15.
// n is never negative (frameCount starts at 1).
double SwaySines::sineOf(std::int64_t n) {
    const std::int64_t whole = n / 100;
    if (whole != whole_) {
        whole_ = whole;
        sinOfWhole_ = std::sin(static_cast<double>(whole));
        cosOfWhole_ = std::cos(static_cast<double>(whole));
    }
    const auto f = static_cast<std::size_t>(n % 100);
    return sinOfWhole_ * cosOfHundredths_[f] + cosOfWhole_ * sinOfHundredths_[f];
}

void SwaySines::compute(std::int64_t from, std::int64_t to) {
    for (std::int64_t n = from; n < to; ++n) values_[slot(n)] = values_[slot(n) + kCapacity] = sineOf(n);
    computed_ += to - from;
}

// Keeps what overlaps the new window and computes the rest; a jump (the first
// frame, or the first after a seek) refills the whole window.
void SwaySines::cover(std::int64_t first, int count) {
    const std::int64_t last = first + count;
    if (first >= low_ && last <= high_) return;
    if (first >= low_ && first < high_ && last > high_) {
        compute(high_, last);
        high_ = last;
        low_ = std::max(low_, high_ - kCapacity);
        return;
    }
    compute(first, last);
    low_ = first;
    high_ = last;
}

}  // namespace leafshow
