// The page's picture of display memory: RGBA for a canvas, drawn as the
// rasterizer the window and the exports share draws it, but kept from one
// frame to the next so that only the cells that changed are drawn again and
// only the rows of the picture they lie on are handed to the canvas.
//
// A narrow picture (the page draws one at every scale) has the rows of its
// scale but one pixel across for each of the font's, and the browser's
// nearest-neighbour enlargement repeats each as the scale would, exactly at
// a whole scale. That saves drawing the copies, handing them to the canvas
// and the canvas's own copy of them each frame; a picture that is not
// narrow is drawn whole, as the exports draw it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/machine.h"
#include "render/psf_font.h"
#include "render/rasterizer.h"

namespace leafshow {

// A part of the picture, in its pixels.
struct PictureRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

class PagePicture {
public:
    // The font must outlive the picture; the scale is 1..8.
    PagePicture(const Font& font, PictureShape shape, bool narrow);

    PictureShape shape() const { return shape_; }
    bool narrow() const { return narrow_; }
    // The canvas it fills.
    PictureSize size() const { return size_; }
    static PictureSize canvasSize(const Font& font, PictureShape shape, bool narrow);

    // Brings the picture up to date with display memory, redrawing every
    // cell when everything is set (the canvas was cleared) and otherwise
    // those that differ from what was drawn last. Returns the parts of the
    // picture that changed: for each text row with a changed cell, the span
    // from its first changed cell to its last, top to bottom.
    const std::vector<PictureRect>& draw(const DisplayMemory& display, bool everything);
    // What the last draw() returned.
    const std::vector<PictureRect>& changed() const { return changed_; }

    // RGBA bytes row by row, four to a pixel, in a canvas's memory order
    // (size().width * size().height * 4 of them).
    const std::uint8_t* rgba() const { return reinterpret_cast<const std::uint8_t*>(pixels_.data()); }

private:
    void drawCell(int row, int column, std::uint8_t code, std::uint8_t attribute);

    const Font& font_;
    PictureShape shape_;
    bool narrow_;
    int across_;  // pixels across for each of the font's
    PictureSize size_;
    std::vector<int> sourceRows_;        // for each picture row, the font row of its text row it shows
    std::vector<int> firstRows_;         // for each text row and one past the last, its first picture row
    std::vector<std::uint32_t> pixels_;  // each a pixel's four bytes
    DisplayMemory drawn_{};
    bool drawnAny_ = false;
    std::vector<PictureRect> changed_;
};

}  // namespace leafshow
