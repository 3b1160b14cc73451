#include "platform/web/page_picture.h"

#include <algorithm>
#include <cstring>

namespace leafshow {

namespace {

// A colour number as a canvas pixel: its four bytes in memory order.
std::uint32_t pixelOf(int colour) {
    const auto rgb = cgaRgb(colour);
    const std::uint8_t bytes[4] = {rgb[0], rgb[1], rgb[2], 255};
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, bytes, 4);
    return pixel;
}

// The glyph row's pixels, each repeated Scale times across; a scale known
// when compiling makes each row a few plain stores.
template <int Scale>
void widenRow(const std::uint8_t* bits, int width, std::uint32_t foreground, std::uint32_t background, std::uint32_t* out) {
    for (int x = 0; x < width; ++x) {
        const std::uint32_t pixel = bits[x] ? foreground : background;
        for (int repeat = 0; repeat < Scale; ++repeat) *out++ = pixel;
    }
}

}  // namespace

PictureSize PagePicture::canvasSize(const Font& font, PictureShape shape, bool narrow) {
    const PictureSize picture = pictureSize(font, shape);
    return {narrow ? picture.width / shape.scale : picture.width, picture.height};
}

// Picture rows sample the native picture as the rasterizer does: each shows
// the native row under its centre (see Rasterizer), so the pixels here are
// those of the exports.
PagePicture::PagePicture(const Font& font, PictureShape shape, bool narrow)
    : font_(font), shape_(shape), narrow_(narrow), across_(narrow ? 1 : shape.scale), size_(canvasSize(font, shape, narrow)) {
    const std::int64_t nativeHeight = static_cast<std::int64_t>(kScreenRows) * font.height();
    sourceRows_.resize(static_cast<std::size_t>(size_.height));
    firstRows_.assign(kScreenRows + 1, size_.height);
    for (int y = size_.height - 1; y >= 0; --y) {
        const auto native =
            static_cast<int>((2 * static_cast<std::int64_t>(y) + 1) * nativeHeight / (2 * static_cast<std::int64_t>(size_.height)));
        sourceRows_[static_cast<std::size_t>(y)] = native % font.height();
        firstRows_[static_cast<std::size_t>(native / font.height())] = y;
    }
    pixels_.assign(static_cast<std::size_t>(size_.width) * static_cast<std::size_t>(size_.height), 0);
}

// Only the picture rows that show a font row of their own are drawn here;
// draw() copies the rows that repeat the one above them.
void PagePicture::drawCell(int row, int column, std::uint8_t code, std::uint8_t attribute) {
    const std::uint32_t foreground = pixelOf(attribute & 0x0F), background = pixelOf((attribute >> 4) & 0x07);
    const int cellWidth = font_.width() * across_;
    const auto stride = static_cast<std::size_t>(size_.width);
    const std::uint8_t* glyph = font_.glyph(code).data();
    const int first = firstRows_[static_cast<std::size_t>(row)], end = firstRows_[static_cast<std::size_t>(row) + 1];
    std::uint32_t* out = pixels_.data() + static_cast<std::size_t>(first) * stride + static_cast<std::size_t>(column * cellWidth);
    for (int y = first; y < end; ++y, out += stride) {
        const int source = sourceRows_[static_cast<std::size_t>(y)];
        if (y > first && source == sourceRows_[static_cast<std::size_t>(y) - 1]) continue;
        const std::uint8_t* bits = glyph + static_cast<std::ptrdiff_t>(source) * font_.width();
        switch (across_) {
        case 1: widenRow<1>(bits, font_.width(), foreground, background, out); break;
        case 2: widenRow<2>(bits, font_.width(), foreground, background, out); break;
        case 3: widenRow<3>(bits, font_.width(), foreground, background, out); break;
        case 4: widenRow<4>(bits, font_.width(), foreground, background, out); break;
        case 5: widenRow<5>(bits, font_.width(), foreground, background, out); break;
        case 6: widenRow<6>(bits, font_.width(), foreground, background, out); break;
        case 7: widenRow<7>(bits, font_.width(), foreground, background, out); break;
        default: widenRow<8>(bits, font_.width(), foreground, background, out); break;
        }
    }
}

// A text row's repeated picture rows are copied once for the whole span of
// its changed cells: a few long copies cost far less than one per cell.
const std::vector<PictureRect>& PagePicture::draw(const DisplayMemory& display, bool everything) {
    everything = everything || !drawnAny_;
    changed_.clear();
    const int cellWidth = font_.width() * across_;
    const auto stride = static_cast<std::size_t>(size_.width);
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
        const int top = firstRows_[static_cast<std::size_t>(row)], end = firstRows_[static_cast<std::size_t>(row) + 1];
        const int left = firstChanged * cellWidth, width = (lastChanged - firstChanged + 1) * cellWidth;
        for (int y = top + 1; y < end; ++y) {
            if (sourceRows_[static_cast<std::size_t>(y)] != sourceRows_[static_cast<std::size_t>(y) - 1]) continue;
            std::uint32_t* to = pixels_.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(left);
            std::copy_n(to - stride, width, to);
        }
        changed_.push_back({left, top, width, end - top});
    }
    drawn_ = display;
    drawnAny_ = true;
    return changed_;
}

}  // namespace leafshow
