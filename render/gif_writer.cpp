#include "render/gif_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <numeric>

#include "core/tick_clock.h"

namespace leafshow {

std::int64_t gifTimeAtTick(std::int64_t elapsedTicks) {
    // ticks * 65,536 / 1,193,182 seconds, in hundredths, rounded half up.
    const std::int64_t numerator = elapsedTicks * kTimerCountsPerTick * 100;
    return (2 * numerator + kTimerHz) / (2 * kTimerHz);
}

namespace {

constexpr int kMaxSide = 65535;
constexpr int kColours = 16;
constexpr int kMaxPixelGroup = 8;
// Pixels unchanged in a stretch of the row this many pixel groups wide (two
// 8-pixel cells at scale 1) are written in their own colours when any pixel
// of the stretch changed: the strings of the cells' glyphs then recur across
// the picture, where a mix of the old and the new glyph would not. The rest
// are transparent.
constexpr int kStretchGroups = 16;
// The four passes of an interlaced image: first row and step.
constexpr int kInterlacePasses[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

// (A loop rather than vector::insert, which g++ 12 at -O3 warns about wrongly.)
void putBytes(std::vector<std::uint8_t>& bytes, std::initializer_list<std::uint8_t> values) {
    for (std::uint8_t value : values) bytes.push_back(value);
}

void putWord(std::vector<std::uint8_t>& bytes, int value) {
    putBytes(bytes, {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)});
}

// Across the picture pixels come in runs of a common length (the scale it
// was drawn at); at most kMaxPixelGroup.
int pixelGroup(const IndexedImage& image) {
    int group = image.width;
    for (int y = 0; y < image.height && group > 1; ++y) {
        const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
        for (int x = 1; x < image.width; ++x) {
            if (row[x] != row[x - 1]) group = std::gcd(group, x);
        }
    }
    return std::clamp(group, 1, kMaxPixelGroup);
}

}  // namespace

GifAnimation::GifAnimation(std::FILE* file, int width, int height) : file_(file), width_(width), height_(height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        problem_ = "a GIF is 1 to 65535 pixels a side";
        return;
    }
    bytes_.clear();
    putBytes(bytes_, {'G', 'I', 'F', '8', '9', 'a'});
    putWord(bytes_, width);
    putWord(bytes_, height);
    // A global palette of 16 colours (size field 3), 4 bits a primary.
    putBytes(bytes_, {0xB3, 0, 0});
    for (int colour = 0; colour < kColours; ++colour) {
        const auto rgb = cgaRgb(colour);
        putBytes(bytes_, {rgb[0], rgb[1], rgb[2]});
    }
    // The application extension that browsers read as "repeat for ever".
    static const std::uint8_t kLoopForever[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    bytes_.insert(bytes_.end(), std::begin(kLoopForever), std::end(kLoopForever));
    write(bytes_);
}

// The smallest rectangle holding every pixel that differs; a 1x1 one at the
// top left when nothing does, since every frame needs an image.
GifAnimation::Rectangle GifAnimation::changedRectangle(const IndexedImage& image) const {
    if (previous_.empty()) return {0, 0, width_, height_};
    int left = width_, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* was = previous_.data() + static_cast<std::size_t>(y * width_);
        const std::uint8_t* is = image.pixels.data() + static_cast<std::size_t>(y * width_);
        int first = 0;
        while (first < width_ && was[first] == is[first]) ++first;
        if (first == width_) continue;
        int last = width_ - 1;
        while (was[last] == is[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0) top = y;
        bottom = y;
    }
    if (bottom < 0) return {0, 0, 1, 1};
    return {left, top, right - left + 1, bottom - top + 1};
}

// Appends row y of the changed rectangle to the pixels to encode: a changed
// pixel is its colour; an unchanged one prefers its colour in a stretch that
// changed (and in a gap of one stretch between two), else transparency, and
// may take the other.
void GifAnimation::planRow(const IndexedImage& image, const Rectangle& changed, int y, int transparent, int group) {
    const std::size_t start = static_cast<std::size_t>(y * width_ + changed.left);
    const std::uint8_t* is = image.pixels.data() + start;
    const std::size_t at = preferred_.size();
    preferred_.resize(at + static_cast<std::size_t>(changed.width));
    alternative_.resize(at + static_cast<std::size_t>(changed.width), kGifLzwNoAlternative);
    std::uint8_t* preferred = preferred_.data() + at;
    std::int8_t* alternative = alternative_.data() + at;
    for (int x = 0; x < changed.width; ++x) preferred[x] = is[x] & (kColours - 1);
    if (transparent < 0) return;

    const std::uint8_t* was = previous_.data() + start;
    const int stretch = kStretchGroups * group;
    // Stretch by stretch: the unchanged pixels of one without a change become transparent.
    for (int x = 0; x < changed.width;) {
        const int end = std::min(changed.width, ((changed.left + x) / stretch + 1) * stretch - changed.left);
        const bool anyChanged = std::mismatch(is + x, is + end, was + x).first != is + end;
        for (int i = x; i < end; ++i) {
            if (is[i] != was[i]) continue;
            alternative[i] = static_cast<std::int8_t>(anyChanged ? transparent : preferred[i]);
            if (!anyChanged) preferred[i] = static_cast<std::uint8_t>(transparent);
        }
        x = end;
    }
    // A transparent gap of at most one stretch between coloured pixels takes the colours.
    for (int x = 0; x < changed.width;) {
        if (preferred[x] != transparent) {
            ++x;
            continue;
        }
        int end = x;
        while (end < changed.width && preferred[end] == transparent) ++end;
        if (x > 0 && end < changed.width && end - x <= stretch) {
            for (int i = x; i < end; ++i) {
                preferred[i] = static_cast<std::uint8_t>(alternative[i]);
                alternative[i] = static_cast<std::int8_t>(transparent);
            }
        }
        x = end;
    }
}

void GifAnimation::putFrame(const IndexedImage& image, const Rectangle& changed, int delayHundredths) {
    bool used[kColours] = {};
    for (int y = changed.top; y < changed.top + changed.height; ++y) {
        const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y * width_ + changed.left);
        for (int x = 0; x < changed.width; ++x) used[row[x] & (kColours - 1)] = true;
    }
    // Any colour the rectangle does not show can stand for "as before".
    int transparent = -1;
    if (!previous_.empty()) transparent = static_cast<int>(std::find(std::begin(used), std::end(used), false) - std::begin(used));
    if (transparent == kColours) transparent = -1;

    const int group = pixelGroup(image);
    preferred_.clear();
    alternative_.clear();
    for (const auto& pass : kInterlacePasses) {
        for (int row = pass[0]; row < changed.height; row += pass[1]) planRow(image, changed, changed.top + row, transparent, group);
    }
    codes_.clear();
    encoder_.encode({.preferred = preferred_.data(),
                     .alternative = alternative_.data(),
                     .count = preferred_.size(),
                     .rowWidth = changed.width,
                     .left = changed.left,
                     .pixelGroup = group},
                    codes_);

    bytes_.clear();
    // Graphic control: frames build on one another (disposal 1, "leave in place").
    const std::uint8_t hasTransparency = transparent >= 0 ? 1 : 0;
    putBytes(bytes_, {0x21, 0xF9, 4, static_cast<std::uint8_t>(1 << 2 | hasTransparency)});
    putWord(bytes_, delayHundredths);
    putBytes(bytes_, {static_cast<std::uint8_t>(std::max(transparent, 0)), 0});
    // Image descriptor: no local palette, interlaced.
    bytes_.push_back(0x2C);
    putWord(bytes_, changed.left);
    putWord(bytes_, changed.top);
    putWord(bytes_, changed.width);
    putWord(bytes_, changed.height);
    putBytes(bytes_, {0x40, kGifLzwMinimumCodeSize});
    for (std::size_t at = 0; at < codes_.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, codes_.size() - at);
        bytes_.push_back(static_cast<std::uint8_t>(length));
        bytes_.insert(bytes_.end(), codes_.begin() + static_cast<std::ptrdiff_t>(at),
                      codes_.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    bytes_.push_back(0);
    write(bytes_);
}

void GifAnimation::addFrame(const IndexedImage& image, int delayHundredths) {
    if (!problem_ && (image.width != width_ || image.height != height_)) problem_ = "GIF: frames of different sizes";
    if (problem_) return;
    putFrame(image, changedRectangle(image), std::clamp(delayHundredths, 0, 65535));
    previous_ = image.pixels;
}

void GifAnimation::write(const std::vector<std::uint8_t>& bytes) {
    if (problem_) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) problem_ = std::strerror(errno);
}

std::optional<std::string> GifAnimation::finish() {
    if (!finished_) {
        finished_ = true;
        write({0x3B});
        if (!problem_ && std::fflush(file_) != 0) problem_ = std::strerror(errno);
    }
    return problem_;
}

}  // namespace leafshow
