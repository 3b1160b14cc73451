#include "platform/ansi/terminal_pixels.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "render/psf_font.h"
#include "tests/headless_frames.h"
#include "tests/pictures.h"
#include "tests/pixel_screen.h"

namespace leafshow {
namespace {

using testing::PixelScreen;
using testing::RgbImage;

TerminalPixelArea areaOf(int columns, int rows, int cellWidth, int cellHeight, std::optional<PixelSize> largest = std::nullopt) {
    return {columns, rows, {cellWidth, cellHeight}, largest};
}

PixelLayout placed(int scale, int x, int y, int width, int height) { return {true, scale, x, y, width, height, 0, 0}; }

// The largest whole scale that fits the terminal's pixels and its largest
// picture, centred; too small for scale 1, the cells that would hold it.
TEST(TerminalPixels, ChoosesTheLargestScaleThatFits) {
    struct Case {
        const char* name;
        TerminalPixelArea area;
        bool square;
        PixelLayout want;
    };
    const Case cases[] = {
        {"xterm 80x24 of 6x13", areaOf(80, 24, 6, 13), false, placed(1, 80, 36, 320, 240)},
        {"xterm 120x40", areaOf(120, 40, 6, 13), false, placed(2, 40, 20, 640, 480)},
        {"kitty 88x30 of 9x20", areaOf(88, 30, 9, 20), false, placed(2, 76, 60, 640, 480)},
        {"square pixels", areaOf(88, 30, 9, 20), true, placed(2, 76, 100, 640, 400)},
        {"the largest picture smaller than the area", areaOf(200, 80, 9, 20, PixelSize{700, 500}), false, placed(2, 30, 10, 640, 480)},
        {"no larger than the exports' scale 8", areaOf(500, 200, 10, 20), false, placed(8, 1220, 1040, 2560, 1920)},
        {"too small", areaOf(40, 15, 6, 13), false, {false, 0, 0, 0, 0, 0, 54, 19}},
        {"just large enough", areaOf(54, 19, 6, 13), false, placed(1, 2, 3, 320, 240)},
    };
    for (const Case& c : cases) EXPECT_EQ(choosePixelLayout(c.area, c.square, builtinFont()), c.want) << c.name;
}

// What a frame's bytes hold: each string whole and ended by ST, every
// sequence whole where sequenceEnd says it ends.
std::string wholenessProblem(std::string_view bytes) {
    for (std::size_t at = 0, end; at < bytes.size(); at = end) {
        end = sequenceEnd(bytes, at);
        if (beginsString(bytes, at) && bytes.substr(end - 2, 2) != kStringTerminator) return "a string not ended at " + std::to_string(at);
    }
    return "";
}

RgbImage expectedPicture(const DisplayMemory& frame, const PixelLayout& layout, bool square) {
    return testing::rasterized(frame, {layout.scale, square});
}

// Whether every pixel outside the picture is black.
bool surroundIsBlack(const RgbImage& screen, const PixelLayout& layout) {
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) {
            const bool inside = x >= layout.x && x < layout.x + layout.width && y >= layout.y && y < layout.y + layout.height;
            const std::size_t at = static_cast<std::size_t>((y * screen.width + x) * 3);
            if (!inside && (screen.rgb[at] != 0 || screen.rgb[at + 1] != 0 || screen.rgb[at + 2] != 0)) return false;
        }
    }
    return true;
}

// Frames of the show decoded as the terminal would draw them show the
// rasterizer's picture, every pixel (sixel's percents within 1 of 255), on
// black, through a resize to another scale, a terminal too small and back;
// each frame after a repaint sends only what changed.
TEST(TerminalPixels, TheTerminalShowsTheRasterizersPicture) {
    const std::vector<DisplayMemory> frames = testing::headlessFrames(1000, 1040);
    struct Size {
        int columns, rows;
    };
    for (const PixelProtocol protocol : {PixelProtocol::Kitty, PixelProtocol::Sixel}) {
        for (const bool square : {false, true}) {
            const std::string name = std::string(protocol == PixelProtocol::Kitty ? "kitty" : "sixel") + (square ? ", square" : "");
            const int cellWidth = 9, cellHeight = 20;
            PixelRenderer renderer(protocol, TerminalColours::TrueColour, square);
            PixelScreen screen(80, 25, cellWidth, cellHeight);
            screen.feed("\x1b[?1049h" + renderer.enterSequence());
            const Size sizes[] = {{80, 25}, {120, 40}, {30, 8}, {77, 26}};
            std::size_t repaintBytes = 0, changeBytes = 0;
            int changes = 0;
            for (std::size_t i = 0; i < frames.size(); ++i) {
                const bool resized = i % 10 == 0;
                const Size size = sizes[(i / 10) % 4];
                if (resized) {
                    renderer.resize(areaOf(size.columns, size.rows, cellWidth, cellHeight));
                    screen.resize(size.columns, size.rows);
                }
                std::string out;
                renderer.render(frames[i], out);
                const std::string where =
                    name + ", frame " + std::to_string(i) + " at " + std::to_string(size.columns) + "x" + std::to_string(size.rows);
                ASSERT_EQ(wholenessProblem(out), "") << where;
                // In pieces, as a pty read may end anywhere.
                for (std::size_t at = 0; at < out.size(); at += 1000) screen.feed(std::string_view(out).substr(at, 1000));
                const PixelLayout& layout = renderer.layout();
                if (!layout.fits) {
                    EXPECT_EQ(screen.kittyImages(), 0u) << where << ": the picture stays over the request for room";
                    continue;
                }
                const RgbImage shown = screen.shown(layout.x, layout.y, layout.width, layout.height);
                const int tolerance = protocol == PixelProtocol::Sixel ? 1 : 0;
                ASSERT_LE(testing::largestChannelDifference(shown, expectedPicture(frames[i], layout, square)), tolerance) << where;
                ASSERT_TRUE(surroundIsBlack(screen.shown(), layout)) << where;
                if (resized) {
                    repaintBytes += out.size();
                } else if (!out.empty()) {
                    changeBytes += out.size();
                    ++changes;
                }
            }
            EXPECT_EQ(screen.problems(), std::vector<std::string>{}) << name;
            EXPECT_FALSE(screen.kittyTransferOpen()) << name;
            EXPECT_LE(screen.longestKittyChunk(), 4096u) << name;
            EXPECT_LT(changeBytes / static_cast<std::size_t>(changes), repaintBytes / 3) << name << ": changes cost as much as repaints";

            screen.feed(renderer.restoreSequence() + kTerminalRestoreSequence);
            EXPECT_EQ(screen.kittyImages(), 0u) << name;
            EXPECT_FALSE(screen.sixelDisplayMode()) << name;
            EXPECT_FALSE(screen.altScreen()) << name;
        }
    }
}

// A frame cut short anywhere, as the backend cuts it (inside a picture's
// string past its keys: there, ended by ST; elsewhere at the end of the
// sequence under way), then the frame's cut-short bytes and the restore: no transfer is
// left open, no picture is left, sixel's mode is put back, and nothing is
// a problem.
TEST(TerminalPixels, AFrameCutShortAnywhereEndsAsItsProtocolNeeds) {
    const std::vector<DisplayMemory> frames = testing::headlessFrames(2000, 2001);
    std::mt19937 random(22);
    for (const PixelProtocol protocol : {PixelProtocol::Kitty, PixelProtocol::Sixel}) {
        PixelRenderer renderer(protocol, TerminalColours::Palette256, false);
        renderer.resize(areaOf(100, 30, 8, 16));
        std::string first, second;
        renderer.render(frames[0], first);
        renderer.render(frames[1], second);
        for (int attempt = 0; attempt < 200; ++attempt) {
            const std::string& frame = attempt % 2 ? first : second;
            const std::size_t written = random() % frame.size();
            std::size_t cut = 0, sequenceStart = 0;
            while (cut < written) cut = sequenceEnd(frame, sequenceStart = cut);
            const bool insideString =
                cut > written && beginsString(frame, sequenceStart) && written >= earliestStringCut(frame, sequenceStart);
            std::string sent = attempt % 2 ? "" : first;
            sent += frame.substr(0, insideString ? written : cut);
            if (insideString) sent += kStringTerminator;
            sent += renderer.cutShortSequence() + kSynchronizedUpdateEnd + renderer.restoreSequence() + kTerminalRestoreSequence;
            PixelScreen screen(100, 30, 8, 16);
            screen.feed("\x1b[?1049h" + renderer.enterSequence() + sent);
            const std::string where = std::string(protocol == PixelProtocol::Kitty ? "kitty" : "sixel") + ", cut at " +
                                      std::to_string(written) + " of " + std::to_string(frame.size());
            EXPECT_FALSE(screen.kittyTransferOpen()) << where;
            EXPECT_EQ(screen.kittyImages(), 0u) << where;
            EXPECT_FALSE(screen.sixelDisplayMode()) << where;
            EXPECT_FALSE(screen.altScreen()) << where;
            // A kitty picture cut short is no PNG; the terminal says so to no one (q=2).
            for (const std::string& problem : screen.problems())
                EXPECT_TRUE(problem == "a picture that is no base64 PNG" || problem == "a PNG that libpng cannot read")
                    << where << ": " << problem;
        }
    }
}

}  // namespace
}  // namespace leafshow
