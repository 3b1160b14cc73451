// The per-frame sine work, decided in double where that gives the same result
// as long double. A double product is off from the long double one by far
// less than the margins used here; only a value that lands within a margin of
// a whole number (or, for a stored float, of a rounding boundary), where the
// two could differ, is worked out again in long double.
#pragma once

#include <cstdint>

namespace leafshow {

inline constexpr double kNearWhole = 1e-9;

// The sway of a cell: offsets[i] = floor(exactSines[i] * amplitude) for i = 0 .. count - 1;
// sines[i] is exactSines[i] rounded to double.
void swayOffsets(const double* sines, const long double* exactSines, float amplitude, int count, std::int32_t* offsets);

// The same, one cell at a time: what targets without SSE2 run, and the
// reference the vector path is checked against.
void swayOffsetsPortable(const double* sines, const long double* exactSines, float amplitude, int count, std::int32_t* offsets);

// store(sinl(swayPhase) * 15): this frame's sway amplitude.
float swayAmplitudeOf(float swayPhase);
// store(floorl(sinl(wavePhase) * 38) * 40 + 1520): this frame's window start.
float waveBaseOf(float wavePhase);

}  // namespace leafshow
