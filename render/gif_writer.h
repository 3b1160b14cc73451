// Animations as GIF (giflib): the 16 CGA colours as the global palette, each
// frame stored as just the rectangle that changed, looping for ever.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/rasterizer.h"

struct GifFileType;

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
    ~GifAnimation();
    GifAnimation(const GifAnimation&) = delete;
    GifAnimation& operator=(const GifAnimation&) = delete;

    // Adds a frame shown for delay hundredths of a second.
    void addFrame(const IndexedImage& image, int delayHundredths);
    // Writes the trailer. Returns the first problem met, if any.
    std::optional<std::string> finish();

private:
    bool check(int giflibResult);
    void putLoopForever();
    void putDelay(int delayHundredths);
    void putRectangle(const IndexedImage& image, int left, int top, int width, int height);

    GifFileType* gif_ = nullptr;
    std::vector<std::uint8_t> previous_;
    std::vector<std::uint8_t> row_;
    int width_, height_;
    std::optional<std::string> problem_;
};

}  // namespace leafshow
