// Bitmap fonts for the text screen, read from the bytes of PC Screen Font
// files (PSF version 1 or 2, with or without a Unicode table). Files, and the
// gzip they usually come in, are render/font_file.h's: this part needs no
// library, so every build has it.
//
// A font here is already resolved for the screen: one glyph for each of the
// 256 code page 437 codes, found through the font's Unicode table when it has
// one, else taken in file order (glyph n for code n, as a VGA font is laid out).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace leafshow {

inline constexpr int kMaxGlyphSide = 32;  // pixels; larger cells are refused as absurd

class Font {
public:
    // glyphPixels: 256 glyphs of width*height bytes each, row-major, 1 = foreground.
    Font(int width, int height, std::vector<std::uint8_t> glyphPixels);

    int width() const { return width_; }
    int height() const { return height_; }
    // The width*height pixels of the glyph shown for a code, row by row.
    std::span<const std::uint8_t> glyph(std::uint8_t code) const {
        return {pixels_.data() + static_cast<std::size_t>(code) * glyphSize(), glyphSize()};
    }
    bool pixel(std::uint8_t code, int x, int y) const { return glyph(code)[static_cast<std::size_t>(y * width_ + x)] != 0; }

private:
    std::size_t glyphSize() const { return static_cast<std::size_t>(width_ * height_); }

    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

using FontOrProblem = std::variant<Font, std::string>;

// A font from the bytes of an uncompressed PSF file. A malformed file comes
// back as a short message naming the fault ("bad magic", "glyph data ends
// after 312 of 4096 bytes", ...).
FontOrProblem parsePsfFont(std::span<const std::uint8_t> bytes);

// The 8x8 font built into the program.
const Font& builtinFont();

}  // namespace leafshow
