#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/numbers.h"
#include "engine/presentation.h"

namespace leafshow {

namespace {

// The entry's glyph at offset and its attribute after it: a ramp entry is
// laid out as a cell is in display memory.
inline void writeCell(TextScreen& screen, int offset, const RampEntry& entry) {
    static_assert(sizeof(RampEntry) == 2 && offsetof(RampEntry, attribute) == 1);
    screen.writeDisplayBytes(offset, &entry.glyph, 2);
}

}  // namespace

// Shows buffer rows 0..11 and 13..24 through the ramp: the cell of entry i
// has its glyph at display offset 2i and its attribute at 2i + 1. Offsets
// 960..1039, the scroller's row, are never touched.
void Presentation::writeFrame() {
    // Local copies: a byte written to the screen could otherwise be taken to
    // change the ramp or the screen reference, forcing them to be read again.
    TextScreen& screen = screen_;
    const std::array<RampEntry, kRampEntries> ramp = ColourRamp;
    auto writeBlock = [this, &screen, &ramp](int firstOffset, int lastOffset) {
        int o = firstOffset;
#if defined(__SSE2__)
        // Four entries at a time become ramp indexes in one conversion.
        for (; o + 6 <= lastOffset; o += 8) {
            alignas(16) std::int32_t index[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_cvtps_epi32(_mm_loadu_ps(&FrameBuffer[static_cast<std::size_t>(o / 2)])));
            for (int k = 0; k < 4; ++k) writeCell(screen, o + 2 * k, ramp[static_cast<std::size_t>(index[k])]);
        }
#endif
        for (; o <= lastOffset; o += 2) {
            writeCell(screen, o, ramp[static_cast<std::size_t>(wholeNumber(FrameBuffer[static_cast<std::size_t>(o / 2)]))]);
        }
    };
    writeBlock(0, 958);
    writeBlock(1040, 1998);
}

}  // namespace leafshow
