// Arithmetic as the presentation defines it: values are stored as float, and
// an expression is worked out in long double and rounded once, on the store.
// The frames are what x86-64's long double (the x87's 64-bit significand)
// gives. A long double of at least 64 bits (binary128, IBM's double-double)
// gives the same frames; where long double is plain double, expressions are
// worked out in a double-double instead.
#pragma once

#include <cfloat>
#include <cmath>

#include "engine/double_double.h"

namespace leafshow {

// A float result as it is stored. Where float and double expressions are
// evaluated in the x87's 80-bit registers (FLT_EVAL_METHOD 2, i386), g++ may
// drop the rounding a conversion asks for and go on with the wider value,
// and would do so differently in different places; a value that has passed
// through memory is rounded.
template <typename Number>
inline float roundedToFloat(Number value) {
#if FLT_EVAL_METHOD == 0
    return static_cast<float>(value);
#else
    const volatile float stored = static_cast<float>(value);
    return stored;
#endif
}

#if LDBL_MANT_DIG >= 64

using Ext = long double;

inline Ext extSin(Ext x) { return sinl(x); }
inline Ext extCos(Ext x) { return cosl(x); }
inline Ext extFloor(Ext x) { return floorl(x); }

#else

using Ext = DoubleDouble;

inline Ext extSin(Ext x) { return x.sine(); }
inline Ext extCos(Ext x) { return x.cosine(); }
inline Ext extFloor(Ext x) { return x.floored(); }

#endif

inline float store(Ext value) { return roundedToFloat(value); }

// store(Ext{a} + Ext{b}), worked out in double. For one operation on two
// floats, rounding the exact result straight to float, or first to a format of
// at least 2 x 24 + 2 = 50 significant bits (double, x87's 64, binary128's 113)
// and then to float, gives the same float; double is fast on every target,
// while long double done in software (WebAssembly) would cost more for a
// frame's counters, and for every skipped frame, than the rest of the frame.
inline float storedSum(float a, float b) { return roundedToFloat(static_cast<double>(a) + static_cast<double>(b)); }

// A float holding a whole number, as a table index or byte. Every such value
// the engine computes is already whole and in range, so rounding is exact.
inline int wholeNumber(float value) { return static_cast<int>(value); }

}  // namespace leafshow
