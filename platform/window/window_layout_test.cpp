#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/palette.h"
#include "platform/window/window.h"
#include "render/psf_font.h"

namespace leafshow {
namespace {

// The picture fills the window's width or height and is centred in the other.
TEST(WindowLayout, LargestPictureOfItsShapeCentredInTheWindow) {
    const struct {
        int areaWidth, areaHeight, aspectWidth, aspectHeight;
        PictureRect expected;
    } cases[] = {
        {640, 480, 320, 240, {0, 0, 640, 480}},        // exactly 4:3
        {1920, 1080, 320, 240, {240, 0, 1440, 1080}},  // bars left and right
        {800, 1000, 320, 240, {0, 200, 800, 600}},     // bars above and below
        {1001, 750, 320, 240, {0, 0, 1000, 750}},      // one spare column: no room for a bar
        {641, 401, 320, 200, {0, 0, 641, 400}},        // square pixels: 8:5
        {1, 1, 320, 240, {0, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        const PictureRect rect = letterbox(c.areaWidth, c.areaHeight, c.aspectWidth, c.aspectHeight);
        EXPECT_EQ(rect.x, c.expected.x) << c.areaWidth << "x" << c.areaHeight;
        EXPECT_EQ(rect.y, c.expected.y) << c.areaWidth << "x" << c.areaHeight;
        EXPECT_EQ(rect.width, c.expected.width) << c.areaWidth << "x" << c.areaHeight;
        EXPECT_EQ(rect.height, c.expected.height) << c.areaWidth << "x" << c.areaHeight;
    }
}

// A screenshot's size is worked out without overflow, and a window too large
// to read back (or with no picture) is refused with the size it has.
TEST(WindowLayout, ScreenshotOfAnAbsurdWindowIsRefusedNotAllocated) {
    EXPECT_EQ(std::get<std::size_t>(screenshotBytes(960, 720)), 960u * 720u * 3u);
    EXPECT_EQ(std::get<std::size_t>(screenshotBytes(7680, 4320)), 7680u * 4320u * 3u);
    const struct {
        int width, height;
    } refused[] = {{30000, 30000}, {46341, 46341}, {16385, 1}, {1, 16385}, {16384, 16384}, {0, 720}, {960, -1}};
    for (const auto& c : refused) {
        const auto bytes = screenshotBytes(c.width, c.height);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        ASSERT_TRUE(std::holds_alternative<std::string>(bytes)) << size;
        EXPECT_NE(std::get<std::string>(bytes).find(size), std::string::npos) << std::get<std::string>(bytes);
    }
}

// A screen with every cell different, so a pixel out of place shows.
DisplayMemory mixedScreen() {
    DisplayMemory memory{};
    for (int cell = 0; cell < kScreenColumns * kScreenRows; ++cell) {
        memory[static_cast<std::size_t>(2 * cell)] = static_cast<std::uint8_t>(cell * 7 + 1);
        memory[static_cast<std::size_t>(2 * cell + 1)] = static_cast<std::uint8_t>(cell * 13 + 5);
    }
    return memory;
}

std::vector<std::uint32_t> drawn(const WindowScaler& scaler, const IndexedImage& native) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(scaler.part().width) * static_cast<std::size_t>(scaler.part().height));
    scaler.drawWords(native, pixels.data(), static_cast<std::size_t>(scaler.part().width));
    return pixels;
}

// The whole window at an export's size is the export's picture, bars and
// all elsewhere; any part of a window drawn alone (as the part of a window
// larger than the screen that the screen shows) is exactly that part of the
// whole, at whole scales and others, square pixels or not, bars included.
TEST(WindowScaler, APartDrawnAloneIsThatPartOfTheWhole) {
    Rasterizer rasterizer(builtinFont(), {1, false});
    const IndexedImage native = rasterizer.drawNative(mixedScreen());
    for (const bool square : {false, true}) {
        const PictureSize shape = pictureSize(builtinFont(), {1, square});
        Rasterizer exporter(builtinFont(), {3, square});
        IndexedImage exported;
        exporter.draw(mixedScreen(), exported);
        WindowScaler whole;
        whole.layOut(exported.width, exported.height, rasterizer.nativeSize(), shape, {0, 0, exported.width, exported.height});
        const std::vector<std::uint32_t> picture = drawn(whole, native);
        for (std::size_t i = 0; i < picture.size(); ++i) {
            ASSERT_EQ(picture[i], kCgaPalette[exported.pixels[i]]) << "square " << square << ", pixel " << i;
        }
    }
    const struct {
        int width, height;
        PictureRect part;
    } cases[] = {
        {2000, 1500, {300, 200, 1280, 1024}},  // larger than the screen, moved up and left
        {1000, 700, {37, 11, 400, 333}},       // across the left bar
        {1000, 700, {900, 650, 100, 50}},      // the corner, over the right bar
        {3000, 700, {1200, 0, 1, 700}},        // one column
    };
    const PictureSize shape = pictureSize(builtinFont(), {1, false});
    for (const auto& c : cases) {
        WindowScaler whole, part;
        whole.layOut(c.width, c.height, rasterizer.nativeSize(), shape, {0, 0, c.width, c.height});
        part.layOut(c.width, c.height, rasterizer.nativeSize(), shape, c.part);
        const std::vector<std::uint32_t> all = drawn(whole, native), some = drawn(part, native);
        for (int y = 0; y < c.part.height; ++y) {
            const auto row = all.begin() + static_cast<std::ptrdiff_t>(y + c.part.y) * c.width + c.part.x;
            ASSERT_TRUE(std::equal(row, row + c.part.width, some.begin() + static_cast<std::ptrdiff_t>(y) * c.part.width))
                << c.width << "x" << c.height << ", row " << y;
        }
    }
}

}  // namespace
}  // namespace leafshow
