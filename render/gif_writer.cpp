#include "render/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "core/tick_clock.h"

namespace leafshow {

std::int64_t gifTimeAtTick(std::int64_t elapsedTicks) {
    // ticks * 65,536 / 1,193,182 seconds, in hundredths, rounded half up.
    const std::int64_t numerator = elapsedTicks * kTimerCountsPerTick * 100;
    return (2 * numerator + kTimerHz) / (2 * kTimerHz);
}

namespace {

int writeToFile(GifFileType* gif, const GifByteType* bytes, int length) {
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(length), static_cast<std::FILE*>(gif->UserData)));
}

struct Rectangle {
    int left = 0, top = 0, width = 0, height = 0;
};

// The smallest rectangle holding every pixel that differs; a 1x1 one at the
// top left when nothing does, since every frame needs an image.
Rectangle changedRectangle(const std::vector<std::uint8_t>& before, const IndexedImage& after) {
    const int width = after.width;
    int left = width, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < after.height; ++y) {
        const std::uint8_t* was = before.data() + static_cast<std::size_t>(y * width);
        const std::uint8_t* is = after.pixels.data() + static_cast<std::size_t>(y * width);
        int first = 0;
        while (first < width && was[first] == is[first]) ++first;
        if (first == width) continue;
        int last = width - 1;
        while (was[last] == is[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0) top = y;
        bottom = y;
    }
    if (bottom < 0) return {0, 0, 1, 1};
    return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

GifAnimation::GifAnimation(std::FILE* file, int width, int height) : width_(width), height_(height) {
    int error = 0;
    gif_ = EGifOpen(file, writeToFile, &error);
    if (!gif_) {
        problem_ = std::string("GIF: ") + GifErrorString(error);
        return;
    }
    EGifSetGifVersion(gif_, true);
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i) {
        const auto rgb = cgaRgb(i);
        colours[i] = {rgb[0], rgb[1], rgb[2]};
    }
    ColorMapObject* palette = GifMakeMapObject(16, colours);
    if (!palette) {
        problem_ = "GIF: out of memory";
        return;
    }
    const bool written = check(EGifPutScreenDesc(gif_, width, height, 4, 0, palette));
    GifFreeMapObject(palette);
    if (written) putLoopForever();
    row_.resize(static_cast<std::size_t>(width));
}

GifAnimation::~GifAnimation() {
    if (gif_) finish();
}

bool GifAnimation::check(int giflibResult) {
    if (giflibResult == GIF_OK) return true;
    if (!problem_) problem_ = std::string("GIF: ") + GifErrorString(gif_->Error);
    return false;
}

// The application extension that browsers read as "repeat for ever".
void GifAnimation::putLoopForever() {
    static const GifByteType kLoop[] = {1, 0, 0};
    check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE)) && check(EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0")) &&
        check(EGifPutExtensionBlock(gif_, 3, kLoop)) && check(EGifPutExtensionTrailer(gif_));
}

// Frames build on one another: each leaves its pixels for the next.
void GifAnimation::putDelay(int delayHundredths) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delayHundredths;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));
}

void GifAnimation::putRectangle(const IndexedImage& image, int left, int top, int width, int height) {
    if (!check(EGifPutImageDesc(gif_, left, top, width, height, false, nullptr))) return;
    for (int y = top; y < top + height; ++y) {
        // giflib masks the pixels of the line it is given in place, so it gets a copy.
        std::memcpy(row_.data(), image.pixels.data() + static_cast<std::size_t>(y * image.width + left), static_cast<std::size_t>(width));
        if (!check(EGifPutLine(gif_, row_.data(), width))) return;
    }
}

void GifAnimation::addFrame(const IndexedImage& image, int delayHundredths) {
    if (!problem_ && (image.width != width_ || image.height != height_)) problem_ = "GIF: frames of different sizes";
    if (problem_) return;
    const Rectangle changed = previous_.empty() ? Rectangle{0, 0, width_, height_} : changedRectangle(previous_, image);
    putDelay(delayHundredths);
    if (!problem_) putRectangle(image, changed.left, changed.top, changed.width, changed.height);
    previous_ = image.pixels;
}

std::optional<std::string> GifAnimation::finish() {
    if (!gif_) return problem_;
    int error = 0;
    if (EGifCloseFile(gif_, &error) != GIF_OK && !problem_) problem_ = std::string("GIF: ") + GifErrorString(error);
    gif_ = nullptr;
    return problem_;
}

}  // namespace leafshow
