// Any bytes given as a font file must give a font whose glyphs are all
// within bounds, or one message naming the fault; never a crash, a hang or
// an allocation out of proportion to the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "render/font_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace leafshow;
    const FontOrProblem parsed = readPsfFont({data, size});
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        if (problem->empty() || problem->find('\n') != std::string::npos) std::abort();
        return 0;
    }
    const Font& font = std::get<Font>(parsed);
    if (font.width() < 1 || font.width() > kMaxGlyphSide || font.height() < 1 || font.height() > kMaxGlyphSide) std::abort();
    for (int code = 0; code < 256; ++code) {
        const auto glyph = font.glyph(static_cast<std::uint8_t>(code));
        if (glyph.size() != static_cast<std::size_t>(font.width() * font.height())) std::abort();
        for (std::uint8_t pixel : glyph) {
            if (pixel > 1) std::abort();
        }
    }
    return 0;
}
