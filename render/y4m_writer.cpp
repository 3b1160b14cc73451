/*
 * Turns palette-indexed images into a YUV4MPEG2 stream on a stdio file. The constructor writes the
 * stream header and sizes one buffer for the frame marker and three planes; each writeFrame
 * refills the planes from a colour table built once and writes the whole buffer. The first failure
 * stays in problem_, after which frames are dropped until finish reports it.
 */
#include "render/y4m_writer.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace leafshow {

namespace {

constexpr char kFrameHeader[] = "FRAME\n";
// Leaves out the terminating NUL, which must not reach the stream.
constexpr std::size_t kFrameHeaderBytes = sizeof kFrameHeader - 1;

std::uint8_t clampRound(double value) { return static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, value)))); }

std::array<std::array<std::uint8_t, 3>, 16> makeYuvTable() {
    std::array<std::array<std::uint8_t, 3>, 16> table{};
    for (int colour = 0; colour < 16; ++colour) {
        const auto rgb = cgaRgb(colour);
        const double r = rgb[0] / 255.0, g = rgb[1] / 255.0, b = rgb[2] / 255.0;
        // With r = g = b = 1 the luma terms add up to 219, giving Y = 235, and the chroma terms
        // cancel to 128.
        table[static_cast<std::size_t>(colour)] = {
            clampRound(16 + 65.481 * r + 128.553 * g + 24.966 * b),
            clampRound(128 - 37.797 * r - 74.203 * g + 112.0 * b),
            clampRound(128 + 112.0 * r - 93.786 * g - 18.214 * b),
        };
    }
    return table;
}

const std::array<std::array<std::uint8_t, 3>, 16> kYuv = makeYuvTable();

}  // namespace

// The mask keeps any int inside the table: 17 reads entry 1.
std::array<std::uint8_t, 3> cgaYuv(int colour) { return kYuv[static_cast<std::size_t>(colour & 15)]; }

Y4mVideo::Y4mVideo(std::FILE* file, const Y4mFormat& format) : file_(file), format_(format) {
    const std::size_t luma = static_cast<std::size_t>(format.width * format.height);
    // Rounds up so that odd edges keep a sample: 5x3 pixels need 3x2 per chroma plane.
    const std::size_t chroma = format.halfChroma ? static_cast<std::size_t>(((format.width + 1) / 2) * ((format.height + 1) / 2)) : luma;
    frame_.resize(kFrameHeaderBytes + luma + 2 * chroma);
    std::memcpy(frame_.data(), kFrameHeader, kFrameHeaderBytes);
    const int fprintfResult = std::fprintf(file, "YUV4MPEG2 W%d H%d F1193182:65536 Ip A%s %s\n", format.width, format.height,
                                           format.monitorAspect ? "5:6" : "1:1", format.halfChroma ? "C420jpeg" : "C444");
    if (fprintfResult < 0) problem_ = std::strerror(errno);
}

// A 4:2:0 sample is the mean of the 2x2 block it covers (fewer at odd edges).
void Y4mVideo::fillChroma(const IndexedImage& image, std::uint8_t* u, std::uint8_t* v) const {
    if (!format_.halfChroma) {
        for (std::uint8_t colour : image.pixels) *u++ = kYuv[colour][1], *v++ = kYuv[colour][2];
        return;
    }
    for (int y = 0; y < image.height; y += 2) {
        for (int x = 0; x < image.width; x += 2) {
            // count ends as 4, 2 on an odd edge or 1 in an odd corner, never 0. Adding half of it
            // rounds to nearest: a sum of 510 over 4 gives 128, not 127.
            int sumU = 0, sumV = 0, count = 0;
            for (int dy = 0; dy < 2 && y + dy < image.height; ++dy) {
                for (int dx = 0; dx < 2 && x + dx < image.width; ++dx, ++count) {
                    const std::uint8_t colour = image.at(x + dx, y + dy);
                    sumU += kYuv[colour][1];
                    sumV += kYuv[colour][2];
                }
            }
            *u++ = static_cast<std::uint8_t>((sumU + count / 2) / count);
            *v++ = static_cast<std::uint8_t>((sumV + count / 2) / count);
        }
    }
}

void Y4mVideo::writeFrame(const IndexedImage& image) {
    if (problem_) return;
    // The buffer and the stream header are fixed to one size, so another would not fit either.
    if (image.width != format_.width || image.height != format_.height) {
        problem_ = "video frames of different sizes";
        return;
    }
    std::uint8_t* y = frame_.data() + kFrameHeaderBytes;
    // Indexes the table unmasked, so pixels must be 0 to 15. Afterwards y points at the first
    // chroma plane.
    for (std::uint8_t colour : image.pixels) *y++ = kYuv[colour][0];
    const std::size_t chroma = (frame_.size() - kFrameHeaderBytes - image.pixels.size()) / 2;
    fillChroma(image, y, y + chroma);
    if (std::fwrite(frame_.data(), 1, frame_.size(), file_) != frame_.size()) problem_ = std::strerror(errno);
}

std::optional<std::string> Y4mVideo::finish() {
    // Buffered bytes may fail only here; an earlier problem is not overwritten.
    if (!problem_ && std::fflush(file_) != 0) problem_ = std::strerror(errno);
    return problem_;
}

}  // namespace leafshow
