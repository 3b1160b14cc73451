#include "engine/numbers.h"
#include "engine/presentation.h"

namespace leafshow {

// Shows buffer rows 0..11 and 13..24 through the ramp: the cell of entry i
// has its glyph at display offset 2i and its attribute at 2i + 1. Offsets
// 960..1039, the scroller's row, are never touched.
void Presentation::writeFrame() {
    auto writeBlock = [this](int firstOffset, int lastOffset) {
        for (int o = firstOffset; o <= lastOffset; o += 2) {
            const RampEntry& entry = ColourRamp[static_cast<std::size_t>(wholeNumber(FrameBuffer[o / 2]))];
            screen_.writeDisplayByte(o, entry.glyph);
            screen_.writeDisplayByte(o + 1, entry.attribute);
        }
    };
    writeBlock(0, 958);
    writeBlock(1040, 1998);
}

}  // namespace leafshow
