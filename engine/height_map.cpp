#include <array>
#include <cmath>

#include "engine/numbers.h"
#include "engine/presentation.h"

namespace leafshow {

// A column wave minus a row wave of the same wavelength, scaled to cover the
// field ramp: value = floor((sin(I / 6.36) - cos(J / 6.36)) * 6.5) + 13, 0..25.
// The column wave depends only on the column and the row wave only on the
// row, so each is worked out once.
void Presentation::buildHeightMap() {
    const Ext divisor = 6.36f;
    std::array<Ext, kScreenColumns> columnWaves;
    for (int column = 0; column < kScreenColumns; ++column) columnWaves[column] = extSin(static_cast<Ext>(column) / divisor);
    for (int row = 0; row < kHeightMapRows; ++row) {
        const Ext rowWave = extCos(static_cast<Ext>(row) / divisor);
        for (int column = 0; column < kScreenColumns; ++column) {
            HeightMap[row * kScreenColumns + column] = store(extFloor((columnWaves[column] - rowWave) * Ext{6.5}) + 13);
        }
    }
}

}  // namespace leafshow
