// The sway of a cell uses sin(n / 100) for the whole number n = frameCount + I.
// From one frame to the next the thousand values needed shift by one, so they
// are kept in a ring and each frame computes only the one it has not seen.
// Every value is held twice, one ring length apart, so any window is one
// contiguous run.
//
// The ring holds doubles within 1e-15 of the long double sine, which is all
// the quick test of a product needs (quick_sines.h); the long double sine
// itself is worked out only for the rare product that test cannot decide.
// Nothing here uses long double for every frame: where it is done in software
// (WebAssembly) that would cost more than the rest of the frame.
#pragma once

#include <array>
#include <cstdint>

#include "engine/numbers.h"

namespace leafshow {

class SwaySines {
public:
    static constexpr int kCapacity = 1024;

    SwaySines();

    // Makes sure the values for n = first .. first + count - 1 are held (count <= kCapacity).
    void cover(std::int64_t first, int count);

    // The sines for n = first, first + 1, ... (as many as cover() was asked for).
    const double* from(std::int64_t first) const { return &values_[slot(first)]; }

    // Sines computed since creation (a frame should add about one).
    std::int64_t computed() const { return computed_; }

    // sin(n / 100) in the formula's precision (long double, or what stands in for it).
    static Ext exactSineOf(std::int64_t n);

private:
    static std::size_t slot(std::int64_t n) { return static_cast<std::size_t>(n) & (kCapacity - 1); }
    double sineOf(std::int64_t n);
    void compute(std::int64_t from, std::int64_t to);

    std::array<double, 2 * kCapacity> values_{};
    // n = 100 w + f: sin(n / 100) = sin w cos(f / 100) + cos w sin(f / 100).
    std::array<double, 100> sinOfHundredths_{};
    std::array<double, 100> cosOfHundredths_{};
    std::int64_t whole_ = -1;  // the w whose sine and cosine are held
    double sinOfWhole_ = 0;
    double cosOfWhole_ = 0;
    std::int64_t low_ = 0;  // values held for n in [low_, high_)
    std::int64_t high_ = 0;
    std::int64_t computed_ = 0;
};

}  // namespace leafshow
