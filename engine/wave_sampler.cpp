#include <algorithm>
#include <cmath>

#include "engine/numbers.h"
#include "engine/presentation.h"
#include "engine/quick_sines.h"

namespace leafshow {

namespace {

// The lower clamp acts only at the top of the map, the upper one only at its end.
inline int clampSample(int index) {
    index = index < 0 ? 0 : index;
    return index > kHeightMapCells - 1 ? kHeightMapCells - 1 : index;
}

}  // namespace

// No long double on the path every skipped frame takes, which matters where
// long double is done in software (see storedSum).
void Presentation::advanceCounters() {
    frameCount = storedSum(frameCount, 1);
    wavePhase = storedSum(wavePhase, 0.05f);
    swayPhase = storedSum(swayPhase, 0.03f);
}

void Presentation::deriveFrameValues() {
    swayAmplitude = swayAmplitudeOf(swayPhase);
    waveBase = waveBaseOf(wavePhase);
}

// Slides a 25-row window over the height map and sways each cell along the
// map's linear order by up to 15 entries.
void Presentation::sampleWave() {
    advanceCounters();
    deriveFrameValues();
    const auto first = static_cast<std::int64_t>(frameCount);
    swaySines_.cover(first, kFrameCells);
    const int base = wholeNumber(waveBase);
    // Once frameCount and the amplitude have stopped, so have the offsets.
    if (first != swayOffsetsFirst_ || swayAmplitude != swayOffsetsAmplitude_) {
        swayOffsets(swaySines_.from(first), first, SwaySines::exactSineOf, swayAmplitude, kFrameCells, swayOffsets_.data());
        swayOffsetsFirst_ = first;
        swayOffsetsAmplitude_ = swayAmplitude;
    }
    // Only the first and last cells can reach past the map (offsets are
    // -15..15), so only they are clamped.
    constexpr int kMaxSway = 15;
    const int lastUnclamped = std::min(kFrameCells - 1, kHeightMapCells - 1 - kMaxSway - base);
    int cell = 0;
    for (; cell < kMaxSway; ++cell) FrameBuffer[cell] = HeightMap[clampSample(cell + base + swayOffsets_[cell])];
    for (; cell <= lastUnclamped; ++cell) FrameBuffer[cell] = HeightMap[cell + base + swayOffsets_[cell]];
    for (; cell < kFrameCells; ++cell) FrameBuffer[cell] = HeightMap[clampSample(cell + base + swayOffsets_[cell])];
}

void Presentation::sampleWaveDirect() {
    advanceCounters();
    swayAmplitude = store(extSin(Ext{swayPhase}) * 15);
    waveBase = store(extFloor(extSin(Ext{wavePhase}) * 38) * 40 + 1520);
    for (int cell = 0; cell < kFrameCells; ++cell) {
        const Ext swayOffset = extFloor(extSin((Ext{frameCount} + cell) / 100) * Ext{swayAmplitude});
        const Ext sampleIndex = cell + Ext{waveBase} + swayOffset;
        FrameBuffer[cell] = HeightMap[clampSample(static_cast<int>(sampleIndex))];
    }
}

}  // namespace leafshow
