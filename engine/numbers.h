// Arithmetic as the presentation defines it: values are stored as float, and
// an expression is worked out in long double and rounded once, on the store.
#pragma once

namespace leafshow {

using Ext = long double;

inline float store(Ext value) { return static_cast<float>(value); }

// store(Ext{a} + Ext{b}), worked out in double. For one operation on two
// floats, rounding the exact result straight to float, or first to a format of
// at least 2 x 24 + 2 = 50 significant bits (double, x87's 64, binary128's 113)
// and then to float, gives the same float; double is fast on every target,
// while long double done in software (WebAssembly) would cost more for a
// frame's counters, and for every skipped frame, than the rest of the frame.
inline float storedSum(float a, float b) { return static_cast<float>(static_cast<double>(a) + static_cast<double>(b)); }

// A float holding a whole number, as a table index or byte. Every such value
// the engine computes is already whole and in range, so rounding is exact.
inline int wholeNumber(float value) { return static_cast<int>(value); }

}  // namespace leafshow
