/*
 * Turns character and attribute pairs into colour numbers, then stretches them to the requested
 * shape. The constructor fixes the sizes and works out which native row each picture row shows.
 * After that, draw() renders the cells into native_ and scaleInto() enlarges it through that row
 * table, while drawNative() alone gives the unscaled picture.
 */
#include "render/rasterizer.h"

#include <algorithm>
#include <cstring>

#include "core/palette.h"

namespace leafshow {

// The mask keeps the index within the 16 entries, so 16 gives colour 0. Red is in bits 16 to 23,
// green in 8 to 15, blue in 0 to 7.
std::array<std::uint8_t, 3> cgaRgb(int colour) {
    const std::uint32_t rgb = kCgaPalette[static_cast<std::size_t>(colour & 15)];
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
}

// 25 rows shown 1.2 times taller are 30 rows, so the stretched height is
// always whole.
PictureSize pictureSize(const Font& font, PictureShape shape) {
    const int width = kScreenColumns * font.width() * shape.scale;
    // Multiplying before dividing keeps this exact: 25 * 6 / 5 is 30, while 6 / 5 alone would be
    // 1.
    const int rows = shape.squarePixels ? kScreenRows : kScreenRows * 6 / 5;
    return {width, rows * font.height() * shape.scale};
}

// Each picture row shows the native row under its centre, as a GPU does when
// it stretches a texture with nearest-neighbour sampling; the window's
// picture and the exports thus agree pixel for pixel.
Rasterizer::Rasterizer(const Font& font, PictureShape shape) : font_(font), shape_(shape), size_(pictureSize(font, shape)) {
    native_.width = kScreenColumns * font.width();
    native_.height = kScreenRows * font.height();
    native_.pixels.assign(static_cast<std::size_t>(native_.width * native_.height), 0);
    sourceRows_.resize(static_cast<std::size_t>(size_.height));
    for (int y = 0; y < size_.height; ++y) {
        // With 200 native and 240 picture rows, y = 2 gives 1000 / 480 = 2 and y = 3 gives 1400 /
        // 480 = 2, so native row 2 is shown twice. The last, y = 239, gives 199, still in range.
        sourceRows_[static_cast<std::size_t>(y)] =
            static_cast<int>((2 * static_cast<std::int64_t>(y) + 1) * native_.height / (2 * static_cast<std::int64_t>(size_.height)));
    }
}

const IndexedImage& Rasterizer::drawNative(const DisplayMemory& display) {
    const int cellWidth = font_.width(), cellHeight = font_.height();
    for (int cell = 0; cell < kScreenColumns * kScreenRows; ++cell) {
        const std::uint8_t code = display[static_cast<std::size_t>(2 * cell)];
        const std::uint8_t attribute = display[static_cast<std::size_t>(2 * cell + 1)];
        // Attribute 0x9C gives foreground 12 and background 1: the mask 0x07 drops the blink bit.
        const std::uint8_t foreground = attribute & 0x0F, background = (attribute >> 4) & 0x07;
        const std::uint8_t* glyph = font_.glyph(code).data();
        std::uint8_t* out = native_.pixels.data() + static_cast<std::size_t>((cell / kScreenColumns) * cellHeight * native_.width +
                                                                             (cell % kScreenColumns) * cellWidth);
        for (int y = 0; y < cellHeight; ++y, out += native_.width) {
            for (int x = 0; x < cellWidth; ++x) out[x] = *glyph++ ? foreground : background;
        }
    }
    return native_;
}

void Rasterizer::draw(const DisplayMemory& display, IndexedImage& image) {
    // Must come first, as scaleInto() reads what this leaves in native_.
    drawNative(display);
    scaleInto(image);
}

// Widens each native row once and copies it down for the rows that repeat it.
void Rasterizer::scaleInto(IndexedImage& image) const {
    image.width = size_.width;
    image.height = size_.height;
    image.pixels.resize(static_cast<std::size_t>(size_.width * size_.height));
    const std::size_t rowBytes = static_cast<std::size_t>(size_.width);
    for (int y = 0; y < size_.height; ++y) {
        std::uint8_t* out = image.pixels.data() + static_cast<std::size_t>(y) * rowBytes;
        const int source = sourceRows_[static_cast<std::size_t>(y)];
        // Source rows never decrease, so repeats are adjacent and the row just above is already
        // complete.
        if (y > 0 && source == sourceRows_[static_cast<std::size_t>(y - 1)]) {
            std::memcpy(out, out - rowBytes, rowBytes);
            continue;
        }
        const std::uint8_t* in = native_.pixels.data() + static_cast<std::size_t>(source * native_.width);
        for (int x = 0; x < native_.width; ++x, out += shape_.scale) std::fill_n(out, shape_.scale, in[x]);
    }
}

}  // namespace leafshow
