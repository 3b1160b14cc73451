// Display memory to pixels: the one drawing of the text screen that the
// window and every export share. Each cell is its glyph from the font in the
// cell's foreground colour on its background colour (the blink bit is
// ignored); pixels hold CGA colour numbers 0..15.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/machine.h"
#include "render/psf_font.h"

namespace leafshow {

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // row-major colour numbers 0..15

    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// The colour of a colour number as red, green, blue.
std::array<std::uint8_t, 3> cgaRgb(int colour);

// How the picture is sized. Scale K repeats each pixel K times across; down
// the picture each pixel covers K rows with square pixels, or 1.2 K rows when
// the picture is shown as a colour monitor shows it (which makes 320x200 a 4:3
// picture).
struct PictureShape {
    int scale = 1;  // 1..8
    bool squarePixels = false;
};

struct PictureSize {
    int width = 0;
    int height = 0;
};

class Rasterizer {
public:
    // The font must outlive the rasterizer.
    Rasterizer(const Font& font, PictureShape shape);

    // One pixel per glyph pixel: 40 cells by 25 of the font's cell size.
    PictureSize nativeSize() const { return {native_.width, native_.height}; }
    // The picture draw() makes.
    PictureSize size() const { return size_; }

    // Draws the screen held in display memory into image, sized to size().
    void draw(const DisplayMemory& display, IndexedImage& image);
    // The unscaled picture of the screen (nativeSize()), kept until the next call.
    const IndexedImage& drawNative(const DisplayMemory& display);

private:
    void scaleInto(IndexedImage& image) const;

    const Font& font_;
    PictureShape shape_;
    PictureSize size_;
    IndexedImage native_;
    std::vector<int> sourceRows_;  // for each picture row, the native row it shows
};

// The picture size of a font at a shape.
PictureSize pictureSize(const Font& font, PictureShape shape);

}  // namespace leafshow
