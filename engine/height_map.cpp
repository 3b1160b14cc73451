#include <cmath>

#include "engine/numbers.h"
#include "engine/presentation.h"

namespace leafshow {

// A column wave minus a row wave of the same wavelength, scaled to cover the
// field ramp: value = floor((sin(I / 6.36) - cos(J / 6.36)) * 6.5) + 13, 0..25.
void Presentation::buildHeightMap() {
    const Ext divisor = 6.36f;
    for (int row = 0; row < kHeightMapRows; ++row) {
        const Ext rowWave = cosl(static_cast<Ext>(row) / divisor);
        for (int column = 0; column < kScreenColumns; ++column) {
            const Ext columnWave = sinl(static_cast<Ext>(column) / divisor);
            HeightMap[row * kScreenColumns + column] = store(floorl((columnWave - rowWave) * Ext{6.5}) + 13);
        }
    }
}

}  // namespace leafshow
