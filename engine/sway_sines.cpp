#include "engine/sway_sines.h"

#include <algorithm>
#include <cmath>

namespace leafshow {

long double SwaySines::sineOf(std::int64_t n) {
    return sinl(static_cast<long double>(n) / 100);
}

void SwaySines::compute(std::int64_t from, std::int64_t to) {
    for (std::int64_t n = from; n < to; ++n) {
        const long double s = sineOf(n);
        exact_[slot(n)] = exact_[slot(n) + kCapacity] = s;
        rounded_[slot(n)] = rounded_[slot(n) + kCapacity] = static_cast<double>(s);
    }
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
