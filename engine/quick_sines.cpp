#include "engine/quick_sines.h"

#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace leafshow {

namespace {

inline std::int32_t exactOffset(Ext sine, float amplitude) { return static_cast<std::int32_t>(extFloor(sine * Ext{amplitude})); }

}  // namespace

// The whole run in one pass without a branch a cell (floor is one instruction
// in WebAssembly and on ARM); only a run with a product close to a whole
// number is gone over again, cell by cell.
void swayOffsetsPortable(const double* sines, std::int64_t first, ExactSine exactSine, float amplitude, int count, std::int32_t* offsets) {
    const double a = amplitude;
    bool anyNearWhole = false;
    for (int i = 0; i < count; ++i) {
        const double product = sines[i] * a;
        const double whole = std::floor(product);
        const double fraction = product - whole;
        anyNearWhole |= (fraction < kNearWhole) | (fraction > 1 - kNearWhole);
        offsets[i] = static_cast<std::int32_t>(whole);
    }
    if (__builtin_expect(!anyNearWhole, 1)) return;
    for (int i = 0; i < count; ++i) {
        const double product = sines[i] * a;
        const double fraction = product - std::floor(product);
        if (fraction < kNearWhole || fraction > 1 - kNearWhole) offsets[i] = exactOffset(exactSine(first + i), amplitude);
    }
}

#if defined(__SSE2__)

// Two cells at a time. Adding 1.5 * 2^52 rounds a product to the nearest
// whole number and leaves it in the low bits, which avoids the slow
// conversions; one less where that rounded up gives the floor. A product
// close to a whole number anywhere sends the whole run through the careful path.
void swayOffsets(const double* sines, std::int64_t first, ExactSine exactSine, float amplitude, int count, std::int32_t* offsets) {
    const __m128d a = _mm_set1_pd(amplitude);
    const __m128d magic = _mm_set1_pd(6755399441055744.0);
    const __m128d margin = _mm_set1_pd(kNearWhole);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    __m128d nearWhole = _mm_setzero_pd();
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128d product = _mm_mul_pd(_mm_loadu_pd(sines + i), a);
        const __m128d biased = _mm_add_pd(product, magic);
        const __m128d nearest = _mm_sub_pd(biased, magic);
        const __m128d distance = _mm_and_pd(_mm_sub_pd(product, nearest), magnitude);
        nearWhole = _mm_or_pd(nearWhole, _mm_cmplt_pd(distance, margin));
        const __m128d roundedUp = _mm_cmpgt_pd(nearest, product);
        const __m128i floors = _mm_add_epi64(_mm_castpd_si128(biased), _mm_castpd_si128(roundedUp));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(offsets + i), _mm_shuffle_epi32(floors, _MM_SHUFFLE(2, 0, 2, 0)));
    }
    if (__builtin_expect(_mm_movemask_pd(nearWhole) != 0, 0)) i = 0;
    swayOffsetsPortable(sines + i, first + i, exactSine, amplitude, count - i, offsets + i);
}

#else

void swayOffsets(const double* sines, std::int64_t first, ExactSine exactSine, float amplitude, int count, std::int32_t* offsets) {
    swayOffsetsPortable(sines, first, exactSine, amplitude, count, offsets);
}

#endif

// Double sine is within an ulp of the true value and sinl within an ulp of
// long double, so 15 * sin in double is within 1e-14 of the long double
// product; the float it rounds to is the same unless a rounding boundary
// (halfway between two floats) lies closer than that.
float swayAmplitudeOf(float swayPhase) {
    const double estimate = std::sin(static_cast<double>(swayPhase)) * 15;
    const float rounded = roundedToFloat(estimate);
    const double up = (static_cast<double>(rounded) + std::nextafter(rounded, std::numeric_limits<float>::infinity())) / 2;
    const double down = (static_cast<double>(rounded) + std::nextafter(rounded, -std::numeric_limits<float>::infinity())) / 2;
    if (__builtin_expect(std::fabs(estimate - up) < 1e-12 || std::fabs(estimate - down) < 1e-12, 0)) {
        return store(extSin(Ext{swayPhase}) * 15);
    }
    return rounded;
}

float waveBaseOf(float wavePhase) {
    const double estimate = std::sin(static_cast<double>(wavePhase)) * 38;
    const double whole = std::floor(estimate);
    if (__builtin_expect(estimate - whole < 1e-12 || whole + 1 - estimate < 1e-12, 0)) {
        return store(extFloor(extSin(Ext{wavePhase}) * 38) * 40 + 1520);
    }
    return static_cast<float>(whole * 40 + 1520);
}

}  // namespace leafshow
