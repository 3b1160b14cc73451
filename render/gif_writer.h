// Animations as GIF: the 16 CGA colours as the global palette, each frame
// stored as the rectangle that changed, drawn over the last one, looping for
// ever. Every decoded frame is the picture given, pixel for pixel; within
// that, the file is made as small as the encoder can (see addFrame).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/rasterizer.h"

namespace leafshow {

// Hundredths of a second from the first frame to a frame elapsedTicks timer
// ticks later, rounded to nearest: a frame's delay is the difference for the
// next frame and itself, so delays are 5 or 6 hundredths a tick and the sum
// after every frame stays within half a hundredth of the true time.
std::int64_t gifTimeAtTick(std::int64_t elapsedTicks);

class GifFrameEncoder;

class GifAnimation {
public:
    // One a core, up to 4; none on a single core.
    static int defaultWorkers();

    // Writes the header of a width x height animation to file (not owned,
    // left open). Frames are encoded by that many threads while the caller
    // goes on (with 0, in addFrame, as with threads the system would not
    // start); the file is the same either way. A problem there or later is
    // kept and told by finish(). Memory that runs out throws std::bad_alloc
    // on the caller's thread, as any allocation does, also when it ran out
    // in a worker: from addFrame or finish, and the animation is given up.
    GifAnimation(std::FILE* file, int width, int height, int workers = defaultWorkers());
    // Stops the threads; writes nothing more.
    ~GifAnimation();
    GifAnimation(const GifAnimation&) = delete;
    GifAnimation& operator=(const GifAnimation&) = delete;

    // Adds a frame shown for delay hundredths of a second (0..65535). Its
    // pixels that did not change are transparent or their own colour,
    // whichever compresses better, and its rows are interlaced.
    void addFrame(const IndexedImage& image, int delayHundredths);
    // Writes what is left and the trailer. Returns the first problem met, if any.
    std::optional<std::string> finish();

private:
    struct Workers;

    void writeEncoded(std::size_t framesLeftPending);
    void write(const std::vector<std::uint8_t>& bytes);

    std::FILE* file_;
    int width_, height_;
    bool finished_ = false;
    std::shared_ptr<const IndexedImage> previous_;  // the picture as the last frame left it
    std::unique_ptr<GifFrameEncoder> encoder_;      // without workers
    std::unique_ptr<Workers> workers_;
    std::vector<std::uint8_t> bytes_;
    std::optional<std::string> problem_;
};

}  // namespace leafshow
