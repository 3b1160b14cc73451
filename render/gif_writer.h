// Animations as GIF: the 16 CGA colours as the global palette, each frame
// stored as the rectangle that changed, drawn over the last one, looping for
// ever. Every decoded frame is the picture given, pixel for pixel; within
// that, the file is made as small as the encoder can (see addFrame).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "render/gif_lzw.h"
#include "render/rasterizer.h"

namespace leafshow {

// Hundredths of a second from the first frame to a frame elapsedTicks timer
// ticks later, rounded to nearest: a frame's delay is the difference for the
// next frame and itself, so delays are 5 or 6 hundredths a tick and the sum
// after every frame stays within half a hundredth of the true time.
std::int64_t gifTimeAtTick(std::int64_t elapsedTicks);

class GifAnimation {
public:
    // Writes the header of a width x height animation to file (not owned,
    // left open). A problem there or later is kept and told by finish().
    GifAnimation(std::FILE* file, int width, int height);
    GifAnimation(const GifAnimation&) = delete;
    GifAnimation& operator=(const GifAnimation&) = delete;

    // Adds a frame shown for delay hundredths of a second (0..65535). Its
    // pixels that did not change are transparent or their own colour,
    // whichever compresses better, and its rows are interlaced.
    void addFrame(const IndexedImage& image, int delayHundredths);
    // Writes the trailer. Returns the first problem met, if any.
    std::optional<std::string> finish();

private:
    struct Rectangle {
        int left = 0, top = 0, width = 0, height = 0;
    };

    Rectangle changedRectangle(const IndexedImage& image) const;
    void planRow(const IndexedImage& image, const Rectangle& changed, int y, int transparent, int group);
    void putFrame(const IndexedImage& image, const Rectangle& changed, int delayHundredths);
    void write(const std::vector<std::uint8_t>& bytes);

    std::FILE* file_;
    int width_, height_;
    bool finished_ = false;
    std::vector<std::uint8_t> previous_;  // the picture as the last frame left it
    // The frame's pixels in the order the image stores them, each with the
    // other index it may take (kGifLzwNoAlternative for none).
    std::vector<std::uint8_t> preferred_;
    std::vector<std::int8_t> alternative_;
    std::vector<std::uint8_t> codes_;
    std::vector<std::uint8_t> bytes_;
    GifLzwEncoder encoder_;
    std::optional<std::string> problem_;
};

}  // namespace leafshow
