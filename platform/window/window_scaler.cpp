/*
 * Turns a picture of palette indexes into window or screenshot pixels in two stages. layOut fits
 * the picture's shape into the window with letterbox and stores which native pixel the columns and
 * rows of the wanted part show. drawWords and drawRgb share draw, which only follows those two
 * tables, so layOut must run first, and again when the window, the native size or the part
 * changes.
 */
#include "platform/window/window_scaler.h"

#include <algorithm>

#include "core/palette.h"

namespace leafshow {

namespace {

// One pixel of a screenshot, as PNG stores it.
struct Rgb {
    std::uint8_t red, green, blue;
};
// drawRgb lays this struct over a plain byte buffer, where padding would shift the pixels.
static_assert(sizeof(Rgb) == 3);

// The native pixel (column or row) that a pixel of the window shows, or -1
// outside the picture: the one under its centre.
int sourceOf(int at, int pictureStart, int pictureLength, int nativeLength) {
    const std::int64_t offset = static_cast<std::int64_t>(at) - pictureStart;
    if (offset < 0 || offset >= pictureLength) return -1;
    // Doubling keeps the half-pixel centre in whole numbers: with 2 native pixels over 5, offset 1
    // gives 3 * 2 / 10 = 0 and offset 2 gives 5 * 2 / 10 = 1. A zero pictureLength has already
    // returned.
    return static_cast<int>((2 * offset + 1) * nativeLength / (2 * static_cast<std::int64_t>(pictureLength)));
}

}  // namespace

PictureRect letterbox(int areaWidth, int areaHeight, int aspectWidth, int aspectHeight) {
    PictureRect rect;
    // Cross-multiplied, so no ratio is rounded. For 1000x600 and 4:3, 3000 > 2400, so the height
    // limits: 800x600 at x = 100.
    if (static_cast<std::int64_t>(areaWidth) * aspectHeight <= static_cast<std::int64_t>(areaHeight) * aspectWidth) {
        rect.width = areaWidth;
        rect.height = static_cast<int>(static_cast<std::int64_t>(areaWidth) * aspectHeight / aspectWidth);
    } else {
        rect.height = areaHeight;
        rect.width = static_cast<int>(static_cast<std::int64_t>(areaHeight) * aspectWidth / aspectHeight);
    }
    rect.x = (areaWidth - rect.width) / 2;
    rect.y = (areaHeight - rect.height) / 2;
    return rect;
}

void WindowScaler::layOut(int windowWidth, int windowHeight, PictureSize native, PictureSize shape, PictureRect part) {
    part_ = part;
    const PictureRect picture = letterbox(windowWidth, windowHeight, shape.width, shape.height);
    columns_.resize(static_cast<std::size_t>(std::max(part.width, 0)));
    rows_.resize(static_cast<std::size_t>(std::max(part.height, 0)));
    for (std::size_t x = 0; x < columns_.size(); ++x) {
        columns_[x] = sourceOf(part.x + static_cast<int>(x), picture.x, picture.width, native.width);
    }
    for (std::size_t y = 0; y < rows_.size(); ++y)
        rows_[y] = sourceOf(part.y + static_cast<int>(y), picture.y, picture.height, native.height);
}

// Each native row is widened once and copied down the rows that repeat it;
// the bars beside the picture are filled, not looked up.
template <typename Pixel, typename Colour>
void WindowScaler::draw(const IndexedImage& native, Pixel* pixels, std::size_t pitch, Colour colour) const {
    Pixel palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = colour(kCgaPalette[static_cast<std::size_t>(i)]);
    const Pixel black = colour(0);
    const auto inPicture = [](int column) { return column >= 0; };
    // The -1 columns lie only at the ends, so one start and one end bound the picture. With no
    // picture column, start is the width and end is 0, and the rows come out black.
    const std::size_t pictureStart = static_cast<std::size_t>(std::find_if(columns_.begin(), columns_.end(), inPicture) - columns_.begin());
    const std::size_t pictureEnd =
        columns_.size() - static_cast<std::size_t>(std::find_if(columns_.rbegin(), columns_.rend(), inPicture) - columns_.rbegin());
    const std::size_t width = columns_.size();
    for (std::size_t y = 0; y < rows_.size(); ++y) {
        Pixel* out = pixels + y * pitch;
        const int row = rows_[y];
        if (row < 0 || pictureStart >= pictureEnd) {
            std::fill_n(out, width, black);
        } else if (y > 0 && row == rows_[y - 1]) {
            // The row above is pitch pixels back and, having the same source row, was drawn as
            // picture.
            std::copy_n(out - pitch, width, out);
        } else {
            const std::uint8_t* in = native.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(native.width);
            std::fill_n(out, pictureStart, black);
            // The mask keeps the index within the 16 palette entries; rows and columns go
            // unchecked, so native must have the size given to layOut.
            for (std::size_t x = pictureStart; x < pictureEnd; ++x) out[x] = palette[in[columns_[x]] & 15];
            std::fill_n(out + pictureEnd, width - pictureEnd, black);
        }
    }
}

void WindowScaler::drawWords(const IndexedImage& native, std::uint32_t* pixels, std::size_t pitch) const {
    draw(native, pixels, pitch, [](std::uint32_t rgb) { return rgb; });
}

void WindowScaler::drawRgb(const IndexedImage& native, std::uint8_t* rgb) const {
    draw(native, reinterpret_cast<Rgb*>(rgb), columns_.size(), [](std::uint32_t word) {
        return Rgb{static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
    });
}

}  // namespace leafshow
