/*
 * Drives the scroller frame by frame over generated text and reads the result back from screen
 * memory, where glyph and colour bytes alternate. Each test calls useText first, which sets the
 * text, its scroll limit and the row's colours, then advances frames and compares the 40 glyphs
 * with the expected slice of text. The scroll position carries over from frame to frame and is not
 * reset by useText.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/presentation.h"

namespace leafshow {
namespace {

// A scroller over a text whose every position shows which one it is.
class ScrollerTest : public ::testing::Test {
protected:
    void useText(std::size_t length) {
        presentation.ScrollText.clear();
        for (std::size_t p = 1; p <= length; ++p) presentation.ScrollText += static_cast<char>(p % 200 + 32);
        // Converting before subtracting lets short texts give a negative limit, as 10 gives -70,
        // where unsigned arithmetic would wrap.
        presentation.scrollLimit = static_cast<float>(length) - 80;
        screen.clear();
        presentation.prepareScrollerRow();
    }
    // The text shown from position start (counted from 1); the test text
    // repeats every 200 characters, so nearby starts are always told apart.
    std::string window(int start) const { return presentation.ScrollText.substr(static_cast<std::size_t>(start - 1), 40); }
    std::string glyphs() const {
        std::string row;
        for (int c = 0; c < 40; ++c) row += static_cast<char>(screen.memory()[kScrollerOffset + 2 * c]);
        return row;
    }
    std::vector<int> attributes() const {
        std::vector<int> row;
        for (int c = 0; c < 40; ++c) row.push_back(screen.memory()[kScrollerOffset + 2 * c + 1]);
        return row;
    }

    // Declared before presentation, which is constructed from it; members are initialised in
    // declaration order.
    TextScreen screen;
    Presentation presentation{screen};
};

TEST_F(ScrollerTest, WindowMovesHalfACharacterAFrameAndComesToRest) {
    useText(4434);
    std::vector<int> starts;
    for (int frame = 1; frame <= 8710; ++frame) {
        ASSERT_FALSE(presentation.advanceScroller());
        if (frame <= 6) starts.push_back(glyphs() == window(1) ? 1 : glyphs() == window(2) ? 2 : glyphs() == window(3) ? 3 : 0);
        // Frame k stands at 1 + (k - 1) / 2, so frame 8706 is at 4353.5 and frame 8707 reaches the
        // limit, 4434 - 80 = 4354.
        if (frame == 8706) {
            EXPECT_EQ(glyphs(), window(4353));
        }
        if (frame >= 8707) {
            EXPECT_EQ(presentation.scrollPos, 4354) << frame;
            EXPECT_EQ(glyphs(), window(4354)) << frame;
        }
    }
    EXPECT_EQ(starts, (std::vector<int>{1, 1, 2, 2, 3, 3}));
}

TEST_F(ScrollerTest, ColoursFadeAtTheEdgesAndNoFrameChangesThem) {
    useText(100);
    const std::vector<int> profile = {0,  1,  5,  13, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
                                      15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 13, 5,  1,  0};
    EXPECT_EQ(attributes(), profile);
    EXPECT_EQ(glyphs(), std::string(40, ' '));  // glyphs stay blank until the first frame
    // The limit of 20 is reached at frame 39, so both moving and resting frames are covered.
    for (int frame = 0; frame < 50; ++frame) ASSERT_FALSE(presentation.advanceScroller());
    EXPECT_EQ(attributes(), profile);
}

TEST_F(ScrollerTest, ShortestTextShowsItsStartForever) {
    useText(81);
    // The limit is 81 - 80 = 1, equal to the lowest position, so both clamps hold it there.
    for (int frame = 0; frame < 5; ++frame) {
        ASSERT_FALSE(presentation.advanceScroller());
        EXPECT_EQ(glyphs(), window(1));
    }
}

TEST_F(ScrollerTest, TextOf80OrFewerFaultsBeforeWritingAGlyph) {
    // The upper clamp runs last and pulls the position to 0, -70 and -80, so the very first cell
    // is out of range.
    for (std::size_t length : {80u, 10u, 0u}) {
        useText(length);
        const std::optional<Fault> fault = presentation.advanceScroller();
        ASSERT_TRUE(fault) << length;
        EXPECT_EQ(fault->message, kIllegalFunctionCall);
        EXPECT_EQ(glyphs(), std::string(40, ' '));
    }
}

TEST_F(ScrollerTest, CodePageLettersAreWrittenAsTheirBytes) {
    useText(100);
    presentation.ScrollText[0] = '\x84';
    presentation.ScrollText[1] = '\x94';
    ASSERT_FALSE(presentation.advanceScroller());
    EXPECT_EQ(screen.memory()[kScrollerOffset], 0x84);
    EXPECT_EQ(screen.memory()[kScrollerOffset + 2], 0x94);
}

}  // namespace
}  // namespace leafshow
