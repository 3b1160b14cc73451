#include "render/rasterizer.h"

#include <gtest/gtest.h>

#include <map>

namespace leafshow {
namespace {

struct Cell {
    int row, column;
    std::uint8_t glyph, attribute;
    int foreground, background;  // what the attribute means
};

// A light shade in yellow on blue at the top left, an "A" with the blink bit
// set (ignored) on the scroller row, "ä" in black on grey, and a full block
// in the last cell; every other cell is blank in grey on black.
const Cell kCells[] = {
    {0, 0, 0xB1, 0x1E, 14, 1}, {12, 5, 'A', 0x9C, 12, 1}, {7, 20, 0x84, 0x70, 0, 7}, {24, 39, 0xDB, 0x46, 6, 4}, {3, 3, ' ', 0x07, 7, 0},
};

DisplayMemory displayWith(const Cell* begin, const Cell* end) {
    TextScreen screen;
    screen.clear();
    for (const Cell* c = begin; c != end; ++c) {
        screen.writeDisplayByte(c->row * 80 + 2 * c->column, c->glyph);
        screen.writeDisplayByte(c->row * 80 + 2 * c->column + 1, c->attribute);
    }
    return screen.memory();
}

TEST(Rasterizer, DrawsEachCellFromItsGlyphAndColours) {
    const Font& font = builtinFont();
    Rasterizer rasterizer(font, {1, true});
    const IndexedImage& image = rasterizer.drawNative(displayWith(std::begin(kCells), std::end(kCells)));
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    for (const Cell& c : kCells) {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const int expected = font.pixel(c.glyph, x, y) ? c.foreground : c.background;
                ASSERT_EQ(image.at(c.column * 8 + x, c.row * 8 + y), expected)
                    << "cell " << c.row << "," << c.column << " pixel " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(cgaRgb(6), (std::array<std::uint8_t, 3>{0xAA, 0x55, 0x00}));  // brown, not dark yellow
    EXPECT_EQ(cgaRgb(1), (std::array<std::uint8_t, 3>{0x00, 0x00, 0xAA}));
    EXPECT_EQ(cgaRgb(8), (std::array<std::uint8_t, 3>{0x55, 0x55, 0x55}));
    EXPECT_EQ(cgaRgb(13), (std::array<std::uint8_t, 3>{0xFF, 0x55, 0xFF}));
}

// Scaled pictures repeat native pixels: K across, K down with square pixels,
// and 1.2 K down (rows shown alternately 2 and 3 times at K = 2) for 4:3.
TEST(Rasterizer, ScalesWithSquareOrMonitorPixels) {
    const Font& font = builtinFont();
    const DisplayMemory display = displayWith(std::begin(kCells), std::end(kCells));
    Rasterizer native(font, {1, true});
    const IndexedImage reference = native.drawNative(display);
    const struct {
        PictureShape shape;
        int width, height;
    } cases[] = {{{1, true}, 320, 200}, {{3, true}, 960, 600}, {{1, false}, 320, 240}, {{2, false}, 640, 480}, {{5, false}, 1600, 1200}};
    for (const auto& c : cases) {
        Rasterizer rasterizer(font, c.shape);
        IndexedImage image;
        rasterizer.draw(display, image);
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        std::map<int, int> timesShown;
        for (int y = 0; y < image.height; ++y) {
            const int sourceRow = (2 * y + 1) * 200 / (2 * image.height);
            ++timesShown[sourceRow];
            for (int x = 0; x < image.width; ++x) {
                ASSERT_EQ(image.at(x, y), reference.at(x / c.shape.scale, sourceRow))
                    << c.width << "x" << c.height << " at " << x << "," << y;
            }
        }
        ASSERT_EQ(timesShown.size(), 200u);
        for (const auto& [row, times] : timesShown) {
            const double expected = c.shape.squarePixels ? c.shape.scale : 1.2 * c.shape.scale;
            EXPECT_LT(std::abs(times - expected), 1.0) << "row " << row;
        }
    }
}

// The cell size comes from the font: 6x16 cells make a 240x400 screen.
TEST(Rasterizer, CellSizeComesFromTheFont) {
    std::vector<std::uint8_t> pixels(256 * 6 * 16);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i * 7 / 3) % 2;
    const Font font(6, 16, pixels);
    EXPECT_EQ(pictureSize(font, {1, true}).width, 240);
    EXPECT_EQ(pictureSize(font, {1, true}).height, 400);
    EXPECT_EQ(pictureSize(font, {2, false}).height, 960);
    Rasterizer rasterizer(font, {1, true});
    const Cell last = kCells[3];
    const IndexedImage& image = rasterizer.drawNative(displayWith(&last, &last + 1));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 6; ++x) {
            ASSERT_EQ(image.at(39 * 6 + x, 24 * 16 + y), font.pixel(0xDB, x, y) ? 6 : 4);
        }
    }
}

}  // namespace
}  // namespace leafshow
