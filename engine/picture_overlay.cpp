#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/numbers.h"
#include "engine/presentation.h"

namespace leafshow {

namespace {

// floor(v / 3) + 26 for the wave value v under a "*". The sampler leaves only
// whole numbers 0..25 in the buffer, so those shades are worked out once; a
// line longer than a row can reach a cell a second time, and then the value
// beneath is a shade already and the formula is worked out in full.
struct LeafShades {
    LeafShades() {
        for (int v = 0; v <= 25; ++v) shade[v] = store(extFloor(Ext{static_cast<float>(v)} / 3) + 26);
    }
    float shade[26];
};
const LeafShades kLeafShades;

inline void overlayCell(char c, float& entry) {
    if (c == '*') {
        entry = entry >= 0 && entry <= 25 ? kLeafShades.shade[wholeNumber(entry)] : store(extFloor(Ext{entry} / 3) + 26);
    } else if (c == '.') {
        entry = 0;
    }
}

// Visits the characters of text[0..length) over entries[0..length). Most of
// a line is blank, so sixteen characters at a time are tested for a mark and
// only the marked ones are visited.
void overlayRun(const char* text, std::size_t length, float* entries) {
#if defined(__SSE2__)
    if (length >= 16) {
        const __m128i star = _mm_set1_epi8('*');
        const __m128i dot = _mm_set1_epi8('.');
        auto visitMarks = [&](std::size_t start, unsigned skipped) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + start));
            auto marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, star), _mm_cmpeq_epi8(chunk, dot))));
            for (marks &= ~0u << skipped; marks != 0; marks &= marks - 1) {
                const std::size_t k = start + static_cast<std::size_t>(__builtin_ctz(marks));
                overlayCell(text[k], entries[k]);
            }
        };
        std::size_t p = 0;
        for (; p + 16 <= length; p += 16) visitMarks(p, 0);
        // The rest of the line as a chunk that ends with it, minus what was seen.
        if (p < length) visitMarks(length - 16, static_cast<unsigned>(16 - (length - p)));
        return;
    }
#endif
    for (std::size_t p = 0; p < length; ++p) overlayCell(text[p], entries[p]);
}

}  // namespace

// Lines firstLine..lastLine go on consecutive buffer rows from firstRowOffset.
// A "*" takes one of the leaf's nine shades from the wave value beneath it,
// a "." becomes entry 0 (black), anything else lets the wave show through.
// A line longer than a row runs on into the next rows, but never past the buffer.
void Presentation::overlayLines(int firstLine, int lastLine, int firstRowOffset) {
    auto rowOffset = static_cast<std::size_t>(firstRowOffset);
    for (int line = firstLine; line <= lastLine; ++line) {
        const std::string& text = PictureLines[static_cast<std::size_t>(line)];
        if (rowOffset >= FrameBuffer.size()) return;
        const std::size_t length = std::min(text.size(), FrameBuffer.size() - rowOffset);
        overlayRun(text.data(), length, &FrameBuffer[rowOffset]);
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
