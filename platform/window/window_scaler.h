// The window's picture, pixel by pixel: the screen's native picture
// stretched to the largest rectangle of its shape that fits the window,
// centred, with black bars around it, each window pixel showing the native
// pixel under its centre (as a GPU samples a texture, and as the exports
// scale). Any part of the window can be drawn on its own, exactly as it is
// in the whole, so a window larger than the screen is drawn only where the
// screen shows it, and a screenshot of the whole is the same picture.
#pragma once

#include <cstdint>
#include <vector>

#include "render/rasterizer.h"

namespace leafshow {

// A rectangle of pixels: a picture's place in a window, or a part of one.
struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The largest picture of a shape (aspectWidth:aspectHeight) that fits an
// area, centred in it.
PictureRect letterbox(int areaWidth, int areaHeight, int aspectWidth, int aspectHeight);

class WindowScaler {
public:
    // A window of windowWidth x windowHeight showing native pictures of that
    // size in the shape given (the picture's size at scale 1), of which only
    // part (inside the window) is drawn.
    void layOut(int windowWidth, int windowHeight, PictureSize native, PictureSize shape, PictureRect part);
    const PictureRect& part() const { return part_; }

    // The part as packed 0x00RRGGBB words, rows pitch words apart.
    void drawWords(const IndexedImage& native, std::uint32_t* pixels, std::size_t pitch) const;
    // The part as packed red, green, blue bytes, rows part().width * 3 apart.
    void drawRgb(const IndexedImage& native, std::uint8_t* rgb) const;

private:
    template <typename Pixel, typename Colour>
    void draw(const IndexedImage& native, Pixel* pixels, std::size_t pitch, Colour colour) const;

    PictureRect part_;
    // For each column and row of the part, the native one it shows, or -1
    // in a bar.
    std::vector<int> columns_;
    std::vector<int> rows_;
};

}  // namespace leafshow
