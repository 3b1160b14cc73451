#include <gtest/gtest.h>

#include <string>

#include "engine/presentation.h"

namespace leafshow {
namespace {

// The overlay and the frame output on a screen whose every step can be seen.
class PictureTest : public ::testing::Test {
protected:
    PictureTest() {
        screen.clear();
        for (auto& line : presentation.PictureLines) line = std::string(40, ' ');
    }
    void fillFrame(float value) { presentation.FrameBuffer.fill(value); }

    TextScreen screen;
    Presentation presentation{screen};
};

TEST_F(PictureTest, StarTakesALeafShadeAndDotBecomesBlack) {
    // Wave value -> entry under a "*": three values to a shade, two to the last.
    const int wave[] = {0, 2, 3, 5, 6, 11, 12, 17, 18, 23, 24, 25};
    const int shade[] = {26, 26, 27, 27, 28, 29, 30, 31, 32, 33, 34, 34};
    for (std::size_t k = 0; k < std::size(wave); ++k) {
        fillFrame(static_cast<float>(wave[k]));
        presentation.PictureLines[0] = "*. x";
        presentation.overlayPicture();
        EXPECT_EQ(presentation.FrameBuffer[40], shade[k]) << "wave " << wave[k];
        EXPECT_EQ(presentation.FrameBuffer[41], 0);
        EXPECT_EQ(presentation.FrameBuffer[42], wave[k]);
        EXPECT_EQ(presentation.FrameBuffer[43], wave[k]);
    }
}

TEST_F(PictureTest, LinesLieAroundTheScrollerRow) {
    for (auto& line : presentation.PictureLines) line = std::string(40, '.');
    fillFrame(7);
    presentation.overlayPicture();
    for (int i = 0; i < kFrameCells; ++i) {
        const int row = i / 40;
        const bool covered = (row >= 1 && row <= 11) || (row >= 13 && row <= 22);
        ASSERT_EQ(presentation.FrameBuffer[i], covered ? 0 : 7) << "entry " << i;
    }
}

TEST_F(PictureTest, ShortEmptyAndOverlongLines) {
    fillFrame(9);
    presentation.PictureLines[10] = "";
    presentation.PictureLines[11] = "..";
    presentation.PictureLines[18] = std::string(41, '*');   // runs one cell into line 19's row
    presentation.PictureLines[19] = std::string(1, '*');    // which it then shades a second time
    presentation.PictureLines[20] = std::string(200, '.');  // would run past the buffer
    for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 17}) presentation.PictureLines[k] = "";
    presentation.overlayPicture();
    EXPECT_EQ(presentation.FrameBuffer[440], 9);
    EXPECT_EQ(presentation.FrameBuffer[520], 0);
    EXPECT_EQ(presentation.FrameBuffer[521], 0);
    EXPECT_EQ(presentation.FrameBuffer[522], 9);
    EXPECT_EQ(presentation.FrameBuffer[800], 29);  // floor(9 / 3) + 26
    EXPECT_EQ(presentation.FrameBuffer[840], 35);  // floor(29 / 3) + 26
    EXPECT_EQ(presentation.FrameBuffer[841], 9);
    EXPECT_EQ(presentation.FrameBuffer[880], 0);  // line 20 starts its row...
    EXPECT_EQ(presentation.FrameBuffer[999], 0);  // ...runs on to the last entry, and no further
}

TEST_F(PictureTest, FrameOutputShowsEveryRowButTheScrollers) {
    for (int t = 0; t <= 34; ++t) presentation.ColourRamp[t] = {static_cast<std::uint8_t>(t + 1), static_cast<std::uint8_t>(100 + t)};
    for (int i = 0; i < kFrameCells; ++i) presentation.FrameBuffer[i] = static_cast<float>(i % 35);
    presentation.writeFrame();
    for (int i = 0; i < kFrameCells; ++i) {
        const int row = i / 40;
        const auto& memory = screen.memory();
        if (row == 12) {
            ASSERT_EQ(memory[2 * i], ' ') << i;
            ASSERT_EQ(memory[2 * i + 1], 7) << i;
        } else {
            ASSERT_EQ(memory[2 * i], i % 35 + 1) << i;
            ASSERT_EQ(memory[2 * i + 1], 100 + i % 35) << i;
        }
    }
}

}  // namespace
}  // namespace leafshow
