#include <cmath>

#include "engine/numbers.h"
#include "engine/presentation.h"

namespace leafshow {

// Lines firstLine..lastLine go on consecutive buffer rows from firstRowOffset.
// A "*" takes one of the leaf's nine shades from the wave value beneath it,
// a "." becomes entry 0 (black), anything else lets the wave show through.
// A line longer than a row runs on into the next rows, but never past the buffer.
void Presentation::overlayLines(int firstLine, int lastLine, int firstRowOffset) {
    int rowOffset = firstRowOffset;
    for (int line = firstLine; line <= lastLine; ++line) {
        const std::string& text = PictureLines[line];
        const std::size_t length = text.size();
        for (std::size_t p = 1; p <= length; ++p) {
            const std::size_t i = p - 1 + static_cast<std::size_t>(rowOffset);
            if (i >= FrameBuffer.size()) break;
            const char c = text[p - 1];
            if (c == '*') {
                FrameBuffer[i] = store(floorl(Ext{FrameBuffer[i]} / 3) + 26);
            } else if (c == '.') {
                FrameBuffer[i] = 0;
            }
        }
        rowOffset += kScreenColumns;
    }
}

// The upper 11 lines lie on rows 1..11, the lower 10 on rows 13..22: the
// middle row belongs to the scroller.
void Presentation::overlayPicture() {
    overlayLines(0, 10, 40);
    overlayLines(11, 20, 520);
}

}  // namespace leafshow
