// The encoder's streams as giflib decodes them: every pixel comes back as one
// of the indexes it may take, while the table grows, once it is full and
// stays so, and in the next image the same encoder writes.
#include "render/gif_lzw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <random>
#include <string>

#include "render/gif_memory_reader.h"

namespace leafshow {
namespace {

struct Pixels {
    std::string name;
    std::vector<std::uint8_t> preferred;
    std::vector<std::int8_t> alternative;
    int rowWidth = 1;
    int pixelGroup = 1;
};

// (Loops rather than vector::insert, which g++ 12 at -O3 warns about wrongly.)
void putBytes(std::vector<std::uint8_t>& bytes, std::initializer_list<std::uint8_t> values) {
    for (std::uint8_t value : values) bytes.push_back(value);
}
void putWord(std::vector<std::uint8_t>& bytes, int value) {
    putBytes(bytes, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
}

// The codes as the one image of a width x height GIF, decoded by giflib;
// empty when giflib cannot decode them.
std::vector<std::uint8_t> decodeWithGiflib(const std::vector<std::uint8_t>& codes, int width, int height) {
    std::vector<std::uint8_t> gif;
    putBytes(gif, {'G', 'I', 'F', '8', '9', 'a'});
    putWord(gif, width);
    putWord(gif, height);
    putBytes(gif, {0xB3, 0, 0});
    gif.resize(gif.size() + 16 * 3, 0);
    gif.push_back(0x2C);
    for (int value : {0, 0, width, height}) putWord(gif, value);
    putBytes(gif, {0, kGifLzwMinimumCodeSize});
    for (std::size_t at = 0; at < codes.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, codes.size() - at);
        gif.push_back(static_cast<std::uint8_t>(length));
        for (std::size_t i = at; i < at + length; ++i) gif.push_back(codes[i]);
    }
    putBytes(gif, {0, 0x3B});

    GifMemoryReader reader{gif.data(), gif.size()};
    int error = 0;
    GifFileType* file = reader.open(&error);
    if (!file) return {};
    std::vector<std::uint8_t> pixels;
    if (DGifSlurp(file) == GIF_OK && file->ImageCount == 1) {
        const GifByteType* raster = file->SavedImages[0].RasterBits;
        pixels.assign(raster, raster + static_cast<std::ptrdiff_t>(width) * height);
    }
    DGifCloseFile(file, &error);
    return pixels;
}

std::vector<std::uint8_t> encode(GifLzwEncoder& encoder, const Pixels& pixels) {
    std::vector<std::uint8_t> codes;
    encoder.encode({.preferred = pixels.preferred.data(),
                    .alternative = pixels.alternative.data(),
                    .count = pixels.preferred.size(),
                    .rowWidth = pixels.rowWidth,
                    .left = 0,
                    .pixelGroup = pixels.pixelGroup},
                   codes);
    return codes;
}

Pixels run(std::size_t count, std::uint8_t index) {
    return {"a run", std::vector<std::uint8_t>(count, index), std::vector<std::int8_t>(count, -1), 500};
}

// Indexes 0..15 at random, each pixel also allowed index `other` with the
// given chance.
Pixels noise(const std::string& name, std::size_t count, double otherChance, std::int8_t other, int group) {
    std::mt19937 random(7);
    std::bernoulli_distribution takesOther(otherChance);
    Pixels pixels{name, {}, {}, 640, group};
    while (pixels.preferred.size() < count) {
        const auto index = static_cast<std::uint8_t>(random() % 16);
        const std::int8_t alternative = takesOther(random) ? other : kGifLzwNoAlternative;
        for (int i = 0; i < group; ++i) {
            pixels.preferred.push_back(index);
            pixels.alternative.push_back(alternative == index ? kGifLzwNoAlternative : alternative);
        }
    }
    return pixels;
}

// Cells of a few glyph-like patterns in two colours, a random third of them
// "unchanged" (transparent index 15, or their colour), in rows of an odd width.
Pixels cells() {
    std::mt19937 random(11);
    static const std::uint8_t kPatterns[4] = {0x22, 0x55, 0x77, 0xFF};
    Pixels pixels{"cells of patterns", {}, {}, 333, 1};
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < pixels.rowWidth; ++x) {
            const std::uint32_t cell = (static_cast<std::uint32_t>(x / 8) * 2654435761u) ^ (static_cast<std::uint32_t>(y / 8) * 40503u);
            const std::uint8_t colour = (kPatterns[cell % 4] >> (x % 8)) & 1 ? 9 : 1;
            if (cell % 3 == 0) {
                pixels.preferred.push_back(15);
                pixels.alternative.push_back(static_cast<std::int8_t>(colour));
            } else {
                pixels.preferred.push_back(colour);
                pixels.alternative.push_back(random() % 4 == 0 ? 15 : kGifLzwNoAlternative);
            }
        }
    }
    return pixels;
}

TEST(GifLzw, EveryPixelDecodesToAnIndexItMayTake) {
    const Pixels cases[] = {
        {"one pixel", {7}, {kGifLzwNoAlternative}, 1},
        {"one pixel that may be either", {7}, {3}, 1},
        run(100000, 3),                                      // strings that end in the code being added
        noise("noise", 192000, 0, kGifLzwNoAlternative, 1),  // fills the table early; the rest with it full
        noise("noise with choices", 192000, 0.5, 0, 1),
        noise("noise in pairs", 192000, 0.3, 5, 2),
        cells(),
    };
    GifLzwEncoder encoder;  // one for all: each image starts afresh
    for (const Pixels& pixels : cases) {
        const std::vector<std::uint8_t> codes = encode(encoder, pixels);
        const int width = pixels.rowWidth;
        const int height = static_cast<int>(pixels.preferred.size()) / width;
        ASSERT_EQ(static_cast<std::size_t>(width) * height, pixels.preferred.size()) << pixels.name;
        const std::vector<std::uint8_t> decoded = decodeWithGiflib(codes, width, height);
        ASSERT_EQ(decoded.size(), pixels.preferred.size()) << pixels.name << ": giflib could not decode it";
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            wrong += decoded[i] != pixels.preferred[i] && decoded[i] != pixels.alternative[i];
        }
        EXPECT_EQ(wrong, 0u) << pixels.name;
    }
}

// Indexes 0 to 15 over and over. With spoiled, a tenth of the pixels is
// another index at random, which with restore they may also be written as
// (their index in the pattern); with decoys, a tenth of them may also be
// written as another index.
Pixels pattern(std::size_t count, bool spoiled, bool restore, bool decoys) {
    std::mt19937 random(5);
    std::bernoulli_distribution tenth(0.1);
    Pixels pixels{"pattern", {}, {}, 640, 1};
    for (std::size_t i = 0; i < count; ++i) {
        const auto index = static_cast<std::uint8_t>(i % 16);
        const auto other = static_cast<std::uint8_t>((index + 1 + random() % 15) % 16);
        const bool changes = tenth(random);
        if (spoiled && changes) {
            pixels.preferred.push_back(other);
            pixels.alternative.push_back(restore ? static_cast<std::int8_t>(index) : kGifLzwNoAlternative);
        } else {
            pixels.preferred.push_back(index);
            pixels.alternative.push_back(decoys && changes ? static_cast<std::int8_t>(other) : kGifLzwNoAlternative);
        }
    }
    return pixels;
}

// A run costs about the square root of twice its length in codes (each code
// is the string the decoder is still adding). Where pixels may take indexes
// that continue a pattern the encoder takes them; where the other indexes
// lead nowhere it keeps to the pattern.
TEST(GifLzw, RunsAndChoicesCostFewCodes) {
    GifLzwEncoder encoder;
    EXPECT_LT(encode(encoder, run(100000, 3)).size(), 500u);  // 447 codes of 5 to 9 bits
    const std::size_t clean = encode(encoder, pattern(192000, false, false, false)).size();
    const std::size_t spoiled = encode(encoder, pattern(192000, true, false, false)).size();
    const std::size_t restored = encode(encoder, pattern(192000, true, true, false)).size();
    const std::size_t withDecoys = encode(encoder, pattern(192000, false, false, true)).size();
    EXPECT_LT(restored, spoiled * 2 / 3) << clean;
    EXPECT_LT(withDecoys, clean * 6 / 5) << spoiled;
}

}  // namespace
}  // namespace leafshow
