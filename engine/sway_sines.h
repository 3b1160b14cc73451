// The sway of a cell uses sin(n / 100) for the whole number n = frameCount + I.
// From one frame to the next the thousand values needed shift by one, so they
// are kept in a ring and each frame computes only the one it has not seen.
// Each value is exactly what sinl gives for n / 100, so a frame built from the
// ring equals one built from a sine per cell, bit for bit.
#pragma once

#include <array>
#include <cstdint>

namespace leafshow {

class SwaySines {
public:
    static constexpr int kCapacity = 1024;

    // Makes sure the values for n = first .. first + count - 1 are held (count <= kCapacity).
    void cover(std::int64_t first, int count);

    long double exact(std::int64_t n) const { return exact_[slot(n)]; }
    // The same sine rounded to double, for the quick test that decides most cells.
    double rounded(std::int64_t n) const { return rounded_[slot(n)]; }

    // Sines computed since creation (a frame should add about one).
    std::int64_t computed() const { return computed_; }

    static long double sineOf(std::int64_t n);

private:
    static std::size_t slot(std::int64_t n) { return static_cast<std::size_t>(n) & (kCapacity - 1); }
    void compute(std::int64_t from, std::int64_t to);

    std::array<long double, kCapacity> exact_{};
    std::array<double, kCapacity> rounded_{};
    std::int64_t low_ = 0;   // values held for n in [low_, high_)
    std::int64_t high_ = 0;
    std::int64_t computed_ = 0;
};

}  // namespace leafshow
