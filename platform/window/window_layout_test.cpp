#include <gtest/gtest.h>

#include "platform/window/window.h"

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

}  // namespace
}  // namespace leafshow
