#include "platform/web/page_picture.h"

#include <array>
#include <cstring>

namespace leafshow {

namespace {

// A colour number as the four bytes of a canvas pixel.
std::array<std::uint8_t, 4> rgbaOf(int colour) {
    const auto rgb = cgaRgb(colour);
    return {rgb[0], rgb[1], rgb[2], 255};
}

}  // namespace

// Picture rows sample the native picture as the rasterizer does: each shows
// the native row under its centre (see Rasterizer), so the pixels here are
// those of the exports.
PagePicture::PagePicture(const Font& font, PictureShape shape) : font_(font), shape_(shape), size_(pictureSize(font, shape)) {
    const std::int64_t nativeHeight = static_cast<std::int64_t>(kScreenRows) * font.height();
    sourceRows_.resize(static_cast<std::size_t>(size_.height));
    firstRows_.assign(kScreenRows + 1, size_.height);
    for (int y = size_.height - 1; y >= 0; --y) {
        const auto native =
            static_cast<int>((2 * static_cast<std::int64_t>(y) + 1) * nativeHeight / (2 * static_cast<std::int64_t>(size_.height)));
        sourceRows_[static_cast<std::size_t>(y)] = native % font.height();
        firstRows_[static_cast<std::size_t>(native / font.height())] = y;
    }
    rgba_.assign(static_cast<std::size_t>(size_.width) * static_cast<std::size_t>(size_.height) * 4, 0);
}

void PagePicture::drawCell(int row, int column, std::uint8_t code, std::uint8_t attribute) {
    const std::array<std::uint8_t, 4> foreground = rgbaOf(attribute & 0x0F), background = rgbaOf((attribute >> 4) & 0x07);
    const int cellWidth = font_.width() * shape_.scale;
    const std::size_t stride = static_cast<std::size_t>(size_.width) * 4;
    const std::size_t cellBytes = static_cast<std::size_t>(cellWidth) * 4;
    const std::uint8_t* glyph = font_.glyph(code).data();
    const int first = firstRows_[static_cast<std::size_t>(row)], end = firstRows_[static_cast<std::size_t>(row) + 1];
    std::uint8_t* out = rgba_.data() + static_cast<std::size_t>(first) * stride + static_cast<std::size_t>(column * cellWidth) * 4;
    for (int y = first; y < end; ++y, out += stride) {
        const int source = sourceRows_[static_cast<std::size_t>(y)];
        if (y > first && source == sourceRows_[static_cast<std::size_t>(y) - 1]) {
            std::memcpy(out, out - stride, cellBytes);
            continue;
        }
        const std::uint8_t* bits = glyph + static_cast<std::ptrdiff_t>(source) * font_.width();
        std::uint8_t* pixel = out;
        for (int x = 0; x < font_.width(); ++x) {
            const std::uint8_t* colour = bits[x] ? foreground.data() : background.data();
            for (int repeat = 0; repeat < shape_.scale; ++repeat, pixel += 4) std::memcpy(pixel, colour, 4);
        }
    }
}

const std::vector<PictureRect>& PagePicture::draw(const DisplayMemory& display, bool everything) {
    everything = everything || !drawnAny_;
    changed_.clear();
    const int cellWidth = font_.width() * shape_.scale;
    for (int row = 0; row < kScreenRows; ++row) {
        int firstChanged = -1, lastChanged = -1;
        for (int column = 0; column < kScreenColumns; ++column) {
            const std::size_t at = static_cast<std::size_t>(2 * (row * kScreenColumns + column));
            if (!everything && display[at] == drawn_[at] && display[at + 1] == drawn_[at + 1]) continue;
            drawCell(row, column, display[at], display[at + 1]);
            if (firstChanged < 0) firstChanged = column;
            lastChanged = column;
        }
        if (firstChanged < 0) continue;
        const int top = firstRows_[static_cast<std::size_t>(row)];
        changed_.push_back({firstChanged * cellWidth, top, (lastChanged - firstChanged + 1) * cellWidth,
                            firstRows_[static_cast<std::size_t>(row) + 1] - top});
    }
    drawn_ = display;
    drawnAny_ = true;
    return changed_;
}

}  // namespace leafshow
