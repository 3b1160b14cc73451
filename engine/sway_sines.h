// The sway of a cell uses sin(n / 100) for the whole number n = frameCount + I.
// From one frame to the next the thousand values needed shift by one, so they
// are kept in a ring and each frame computes only the one it has not seen.
// Each value is exactly what sinl gives for n / 100, so a frame built from the
// ring equals one built from a sine per cell, bit for bit. Every value is held
// twice, one ring length apart, so any window is one contiguous run.
#pragma once

#include <array>
#include <cstdint>

namespace leafshow {

class SwaySines {
public:
    static constexpr int kCapacity = 1024;

    // Makes sure the values for n = first .. first + count - 1 are held (count <= kCapacity).
    void cover(std::int64_t first, int count);

    // The sines for n = first, first + 1, ... (as many as cover() was asked for).
    const long double* exactFrom(std::int64_t first) const { return &exact_[slot(first)]; }
    // The same sines rounded to double, for the quick test that decides most cells.
    const double* roundedFrom(std::int64_t first) const { return &rounded_[slot(first)]; }

    // Sines computed since creation (a frame should add about one).
    std::int64_t computed() const { return computed_; }

    static long double sineOf(std::int64_t n);

private:
    static std::size_t slot(std::int64_t n) { return static_cast<std::size_t>(n) & (kCapacity - 1); }
    void compute(std::int64_t from, std::int64_t to);

    std::array<long double, 2 * kCapacity> exact_{};
    std::array<double, 2 * kCapacity> rounded_{};
    std::int64_t low_ = 0;   // values held for n in [low_, high_)
    std::int64_t high_ = 0;
    std::int64_t computed_ = 0;
};

}  // namespace leafshow
