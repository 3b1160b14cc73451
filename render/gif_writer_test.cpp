// Animations as giflib reads them, each frame drawn over the last as a viewer
// draws it, in the cases the show's own frames never make.
#include "render/gif_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "render/gif_memory_reader.h"

namespace leafshow {
namespace {

// Everything written to a temporary file.
std::string contents(std::FILE* file) {
    std::string bytes;
    std::rewind(file);
    char buffer[4096];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, count);
    return bytes;
}

struct Frame {
    IndexedImage image;
    int delay = 5;
};

// The pictures a viewer shows, one a frame; empty when giflib cannot read the
// file or a frame is not drawn over the last one.
std::vector<std::vector<std::uint8_t>> decodeFrames(const std::string& bytes, std::vector<int>& delays) {
    GifMemoryReader reader{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    int error = 0;
    GifFileType* gif = reader.open(&error);
    if (!gif) return {};
    std::vector<std::vector<std::uint8_t>> frames;
    if (DGifSlurp(gif) == GIF_OK) {
        std::vector<std::uint8_t> canvas(static_cast<std::size_t>(gif->SWidth * gif->SHeight), 0);
        for (int i = 0; i < gif->ImageCount; ++i) {
            GraphicsControlBlock control{};
            if (DGifSavedExtensionToGCB(gif, i, &control) != GIF_OK || control.DisposalMode != DISPOSE_DO_NOT) {
                frames.clear();
                break;
            }
            const GifImageDesc& where = gif->SavedImages[i].ImageDesc;
            for (int y = 0; y < where.Height; ++y) {
                for (int x = 0; x < where.Width; ++x) {
                    const int index = gif->SavedImages[i].RasterBits[y * where.Width + x];
                    if (index != control.TransparentColor)
                        canvas[static_cast<std::size_t>((where.Top + y) * gif->SWidth + where.Left + x)] = index;
                }
            }
            frames.push_back(canvas);
            delays.push_back(control.DelayTime);
        }
    }
    DGifCloseFile(gif, &error);
    return frames;
}

IndexedImage picture(int width, int height, std::uint8_t colour) {
    return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), colour)};
}

TEST(GifAnimation, EveryFrameDecodesToItsPicture) {
    std::mt19937 random(3);
    std::vector<Frame> frames;
    IndexedImage image = picture(37, 23, 0);
    for (auto& pixel : image.pixels) pixel = static_cast<std::uint8_t>(random() % 16);
    frames.push_back({image, 5});  // at random, every colour
    for (std::uint8_t* corner : {&image.pixels.front(), &image.pixels.back()}) *corner = *corner == 0 ? 1 : 0;
    frames.push_back({image, 6});  // two corners changed: every colour in the rectangle again
    image.pixels[40] = static_cast<std::uint8_t>((image.pixels[40] + 1) % 16);
    frames.push_back({image, 6});  // one pixel
    frames.push_back({image, 0});  // nothing changed
    image = picture(37, 23, 4);
    frames.push_back({image, 65535});  // everything changed
    for (int y = 10; y < 23; ++y) image.pixels[static_cast<std::size_t>(y * 37 + 36)] = 12;
    frames.push_back({image, 5});  // the right edge, from the middle down
    for (int y = 0; y < 23; y += 2) {
        for (int x = 0; x < 36; x += 2)
            image.pixels[static_cast<std::size_t>(y * 37 + x)] = image.pixels[static_cast<std::size_t>(y * 37 + x + 1)] = 9;
    }
    frames.push_back({image, 5});  // pairs of pixels across
    const struct {
        int width, height;
        std::vector<Frame> frames;
    } cases[] = {{37, 23, frames}, {1, 1, {{picture(1, 1, 2)}, {picture(1, 1, 2)}, {picture(1, 1, 7)}}}};

    for (const auto& c : cases) {
        // Encoded here and on three threads, the same file.
        std::string bytes[2];
        for (const int workers : {0, 3}) {
            std::FILE* file = std::tmpfile();
            ASSERT_NE(file, nullptr);
            GifAnimation animation(file, c.width, c.height, workers);
            for (const Frame& frame : c.frames) animation.addFrame(frame.image, frame.delay);
            EXPECT_EQ(animation.finish(), std::nullopt);
            bytes[workers > 0] = contents(file);
            std::fclose(file);
            if (workers > 0) continue;
            std::vector<int> delays;
            const auto decoded = decodeFrames(bytes[0], delays);
            ASSERT_EQ(decoded.size(), c.frames.size()) << c.width << "x" << c.height;
            for (std::size_t i = 0; i < decoded.size(); ++i) {
                EXPECT_EQ(decoded[i], c.frames[i].image.pixels) << c.width << "x" << c.height << " frame " << i;
                EXPECT_EQ(delays[i], c.frames[i].delay) << c.width << "x" << c.height << " frame " << i;
            }
        }
        EXPECT_EQ(bytes[0], bytes[1]) << c.width << "x" << c.height;
    }
}

TEST(GifAnimation, ProblemsAreToldByFinish) {
    std::FILE* file = std::fopen("/dev/null", "wb");
    ASSERT_NE(file, nullptr);
    GifAnimation animation(file, 4, 4);
    animation.addFrame(picture(4, 4, 1), 5);
    animation.addFrame(picture(4, 5, 1), 5);
    EXPECT_EQ(animation.finish(), "GIF: frames of different sizes");
    EXPECT_EQ(GifAnimation(file, 0, 4).finish(), "a GIF is 1 to 65535 pixels a side");
    std::fclose(file);

    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    GifAnimation onFullDisk(full, 64, 64, 2);
    onFullDisk.addFrame(picture(64, 64, 3), 5);
    EXPECT_EQ(onFullDisk.finish(), "No space left on device");
    {
        // Given up on with frames still with the workers: they stop.
        GifAnimation abandoned(full, 64, 64, 2);
        for (int i = 0; i < 20; ++i) abandoned.addFrame(picture(64, 64, static_cast<std::uint8_t>(i % 16)), 5);
    }
    std::fclose(full);
}

}  // namespace
}  // namespace leafshow
