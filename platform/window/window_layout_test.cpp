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

}  // namespace
}  // namespace leafshow
