// Arithmetic as the presentation defines it: values are stored as float, and
// an expression is worked out in long double and rounded once, on the store.
#pragma once

namespace leafshow {

using Ext = long double;

inline float store(Ext value) { return static_cast<float>(value); }

// A float holding a whole number, as a table index or byte. Every such value
// the engine computes is already whole and in range, so rounding is exact.
inline int wholeNumber(float value) { return static_cast<int>(value); }

}  // namespace leafshow
