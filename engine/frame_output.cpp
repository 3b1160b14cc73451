#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/numbers.h"
#include "engine/presentation.h"

namespace leafshow {

// Shows buffer rows 0..11 and 13..24 through the ramp: the cell of entry i
// has its glyph at display offset 2i and its attribute at 2i + 1. Offsets
// 960..1039, the scroller's row, are never touched.
void Presentation::writeFrame() {
    // Each half of the screen is laid out in a local block, a ramp entry as a
    // cell is in display memory, and written in one go: bytes stored to the
    // screen one cell at a time could be taken to change the ramp, forcing it
    // to be read again, and a call a cell costs more than the cell.
    static_assert(sizeof(RampEntry) == 2 && offsetof(RampEntry, attribute) == 1);
    const std::array<RampEntry, kRampEntries> ramp = ColourRamp;
    auto writeBlock = [this, &ramp](int firstOffset, int lastOffset) {
        constexpr int kBlockCells = 480;
        RampEntry block[kBlockCells];
        const float* entries = &FrameBuffer[static_cast<std::size_t>(firstOffset / 2)];
        const int cells = (lastOffset - firstOffset) / 2 + 1;
        int c = 0;
#if defined(__SSE2__)
        // Four entries at a time become ramp indexes in one conversion.
        for (; c + 4 <= cells; c += 4) {
            alignas(16) std::int32_t index[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_cvtps_epi32(_mm_loadu_ps(entries + c)));
            for (int k = 0; k < 4; ++k) block[c + k] = ramp[static_cast<std::size_t>(index[k])];
        }
#endif
        for (; c < cells; ++c) block[c] = ramp[static_cast<std::size_t>(wholeNumber(entries[c]))];
        screen_.writeDisplayBytes(firstOffset, reinterpret_cast<const std::uint8_t*>(block),
                                  static_cast<std::size_t>(cells) * sizeof(RampEntry));
    };
    writeBlock(0, 958);
    writeBlock(1040, 1998);
}

}  // namespace leafshow
