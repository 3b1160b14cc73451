#include <cmath>
#include <string>

#include "engine/numbers.h"
#include "engine/presentation.h"

namespace leafshow {

// Bright white in the middle, fading through light magenta, magenta and blue
// to black at both edges; set once, never rewritten by a frame.
void Presentation::prepareScrollerRow() {
    for (int c = 0; c < kScreenColumns; ++c) screen_.writeDisplayByte(kScrollerOffset + 1 + 2 * c, 15);
    static constexpr int kEdges[][2] = {{961, 0}, {963, 1}, {965, 5}, {967, 13}, {1033, 13}, {1035, 5}, {1037, 1}, {1039, 0}};
    for (const auto& [offset, attribute] : kEdges) screen_.writeDisplayByte(offset, attribute);
}

void Presentation::advanceScrollPos() {
    scrollPos = storedSum(scrollPos, 0.5f);
    if (scrollPos < 1) scrollPos = 1;
    if (scrollPos > scrollLimit) scrollPos = scrollLimit;
}

// Half a character to the right through the text each frame; the window
// shows 40 characters from floor(scrollPos), positions counted from 1.
std::optional<Fault> Presentation::advanceScroller() {
    advanceScrollPos();
    // The floor of a float is exact in any format; long double is not needed.
    const auto start = static_cast<long>(std::floor(scrollPos));
    const auto length = static_cast<long>(ScrollText.size());
    for (long i = 0; i < kScreenColumns; ++i) {
        const long position = start + i;
        if (position < 1 || position > length) {
            return Fault{
                kIllegalFunctionCall, "advanceScroller, text position " + std::to_string(position) + " of " + std::to_string(length), {}};
        }
        screen_.writeDisplayByte(kScrollerOffset + 2 * static_cast<int>(i),
                                 static_cast<unsigned char>(ScrollText[static_cast<std::size_t>(position - 1)]));
    }
    return std::nullopt;
}

}  // namespace leafshow
