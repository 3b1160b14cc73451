#include <cmath>

#include "engine/numbers.h"
#include "engine/presentation.h"
#include "engine/sway.h"

namespace leafshow {

namespace {

// The lower clamp acts only at the top of the map, the upper one only at its end.
inline int clampSample(int index) {
    if (index < 0) index = 0;
    if (index > kHeightMapCells - 1) index = kHeightMapCells - 1;
    return index;
}

}  // namespace

void Presentation::advanceCounters() {
    frameCount = store(Ext{frameCount} + 1);
    wavePhase = store(Ext{wavePhase} + Ext{0.05f});
    swayPhase = store(Ext{swayPhase} + Ext{0.03f});
}

void Presentation::deriveFrameValues() {
    swayAmplitude = store(sinl(Ext{swayPhase}) * 15);
    waveBase = store(floorl(sinl(Ext{wavePhase}) * 38) * 40 + 1520);
}

// Slides a 25-row window over the height map and sways each cell along the
// map's linear order by up to 15 entries.
void Presentation::sampleWave() {
    advanceCounters();
    deriveFrameValues();
    const auto first = static_cast<std::int64_t>(frameCount);
    swaySines_.cover(first, kFrameCells);
    const int base = wholeNumber(waveBase);
    const double amplitude = swayAmplitude;
    const Ext exactAmplitude = swayAmplitude;
    for (int cell = 0; cell < kFrameCells; ++cell) {
        const std::int64_t n = first + cell;
        const int offset = swayOffsetOf(swaySines_.rounded(n), swaySines_.exact(n), amplitude, exactAmplitude);
        FrameBuffer[cell] = HeightMap[clampSample(cell + base + offset)];
    }
}

void Presentation::sampleWaveDirect() {
    advanceCounters();
    deriveFrameValues();
    for (int cell = 0; cell < kFrameCells; ++cell) {
        const Ext swayOffset = floorl(sinl((Ext{frameCount} + cell) / 100) * Ext{swayAmplitude});
        const Ext sampleIndex = cell + Ext{waveBase} + swayOffset;
        FrameBuffer[cell] = HeightMap[clampSample(static_cast<int>(sampleIndex))];
    }
}

}  // namespace leafshow
