// The per-frame sine work, decided in double where that gives the same result
// as long double. A double product is off from the long double one by far
// less than the margins used here; only a value that lands within a margin of
// a whole number (or, for a stored float, of a rounding boundary), where the
// two could differ, is worked out again in long double.
#pragma once

#include <cstdint>

#include "engine/numbers.h"

namespace leafshow {

inline constexpr double kNearWhole = 1e-9;

// The sine of n / 100 in the formula's precision, which decides a product
// the quick test cannot: SwaySines::exactSineOf, or a test's own values.
using ExactSine = Ext (*)(std::int64_t n);

// The sway of a cell: offsets[i] = floor(exactSine(first + i) * amplitude) for
// i = 0 .. count - 1; sines[i] is within 1e-13 of exactSine(first + i).
void swayOffsets(const double* sines, std::int64_t first, ExactSine exactSine, float amplitude, int count, std::int32_t* offsets);

// The same, one cell at a time: what targets without SSE2 run, and the
// reference the vector path is checked against.
void swayOffsetsPortable(const double* sines, std::int64_t first, ExactSine exactSine, float amplitude, int count, std::int32_t* offsets);

// store(sinl(swayPhase) * 15): this frame's sway amplitude.
float swayAmplitudeOf(float swayPhase);
// store(floorl(sinl(wavePhase) * 38) * 40 + 1520): this frame's window start.
float waveBaseOf(float wavePhase);

}  // namespace leafshow
