// The real binary on a pseudo-terminal that answers as terminals that draw
// pixels do (kitty's graphics, a VT340's sixel) or as one that draws text:
// what --draw auto takes, the picture its bytes make (decoded by a terminal
// of our own), and every way out leaving no picture behind.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>

#include "platform/ansi/terminal_pixels.h"
#include "render/psf_font.h"
#include "tests/headless_frames.h"
#include "tests/pictures.h"
#include "tests/pixel_screen.h"
#include "tests/pty_run.h"

namespace leafshow {
namespace {

using testing::PixelScreen;
using testing::PtyRun;
using testing::PtySetup;

constexpr int kColumns = 88, kRows = 30, kCellWidth = 9, kCellHeight = 20;

// What a terminal that draws pixels answers beside libvterm: kitty's
// graphics query and its cell's size, or a VT340's 256 registers, its
// largest picture and DA1 listing sixel (sent before libvterm's own, which
// comes too late to count).
const std::vector<std::pair<std::string, std::string>> kKittyAnswers = {{"\x1b_Gi=31", "\x1b_Gi=31;OK\x1b\\"},
                                                                        {"\x1b[16t", "\x1b[6;20;9t"}};
const std::vector<std::pair<std::string, std::string>> kSixelAnswers = {
    {"\x1b[?1;1;0S", "\x1b[?1;0;256S"}, {"\x1b[?2;1;0S", "\x1b[?2;0;792;600S"}, {"\x1b[c", "\x1b[?63;1;2;4;6;9;15;22c"}};

PtySetup pixelTerminal(std::vector<std::pair<std::string, std::string>> answers, std::vector<std::string> args) {
    PtySetup setup;
    setup.args = std::move(args);
    setup.columns = kColumns;
    setup.rows = kRows;
    setup.cellWidth = kCellWidth;
    setup.cellHeight = kCellHeight;
    setup.alsoAnswers = std::move(answers);
    return setup;
}

std::string afterQuestions(const std::string& output) {
    const std::size_t asked = output.find("\x1b[c");
    return asked == std::string::npos ? output : output.substr(asked + 3);
}

// --draw auto takes kitty's protocol where the terminal answers its query,
// sixel where DA1 lists it, and text in libvterm, in a terminal that answers
// nothing (after its wait) and in tmux, whatever the terminal outside says;
// --draw kitty is drawn whatever the answers. The picture drawn is the
// export of the last frame, pixel for pixel (sixel within 1 of 255), and
// nothing of it is left once the show has ended.
TEST(TerminalPixelsEndToEnd, AutoDrawsWhatTheTerminalSaysItDraws) {
    constexpr std::int64_t kFrom = 1000, kTo = 1020;
    const DisplayMemory last = testing::headlessFrames(kTo, kTo).back();
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> answers;
        std::vector<std::string> args;
        PixelProtocol draws;
        bool answering = true;
        std::vector<std::pair<std::string, std::string>> env = {};
    } cases[] = {
        {"kitty", kKittyAnswers, {"--draw", "auto"}, PixelProtocol::Kitty},
        {"a VT340", kSixelAnswers, {"--draw", "auto"}, PixelProtocol::Sixel},
        {"a VT340, square pixels", kSixelAnswers, {"--draw", "auto", "--square"}, PixelProtocol::Sixel},
        {"libvterm", {}, {"--draw", "auto"}, PixelProtocol::None},
        {"a terminal that answers nothing", kKittyAnswers, {"--draw", "auto"}, PixelProtocol::None, false},
        {"tmux in kitty", kKittyAnswers, {"--draw", "auto"}, PixelProtocol::None, true, {{"TMUX", "/tmp/tmux-0/default,1,0"}}},
        {"kitty asked for in libvterm", {}, {"--draw", "kitty"}, PixelProtocol::Kitty},
    };
    for (const auto& c : cases) {
        PtySetup setup = pixelTerminal(c.answers, c.args);
        setup.args.insert(setup.args.end(), {"--from", std::to_string(kFrom), "--to", std::to_string(kTo)});
        setup.answers = c.answering;
        setup.env.insert(setup.env.end(), c.env.begin(), c.env.end());
        const auto start = std::chrono::steady_clock::now();
        PtyRun run(setup);
        // Drawn as text, nothing of the questions is left once the first frame is shown.
        std::string firstFrame = "(none)";
        run.onFrameEnd = [&] {
            if (run.framesEnded() == 1 && c.draws == PixelProtocol::None)
                firstFrame = testing::differenceInSurround(run.terminal(), chooseTerminalLayout(CellWidth::Fit, kColumns, kRows));
        };
        ASSERT_TRUE(run.waitForExit()) << c.name;
        if (c.draws == PixelProtocol::None) {
            EXPECT_EQ(firstFrame, "") << c.name;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(run.exitStatus(), 0) << c.name << ": " << run.errors();
        EXPECT_EQ(testing::differenceFromRestored(run), "") << c.name;
        EXPECT_LT(seconds, 1.1 + (kTo - kFrom + 1) * 0.055 + 1.0) << c.name << ": the questions took longer than their wait";
        const std::string sent = afterQuestions(run.output());
        const bool kitty = sent.find("\x1b_G") != std::string::npos, sixel = sent.find("\x1bP0;1;0q") != std::string::npos;
        EXPECT_EQ(kitty, c.draws == PixelProtocol::Kitty) << c.name;
        EXPECT_EQ(sixel, c.draws == PixelProtocol::Sixel) << c.name;
        if (c.draws == PixelProtocol::None) continue;

        // The last frame, decoded up to the restore.
        PixelScreen screen(kColumns, kRows, kCellWidth, kCellHeight);
        const std::size_t restore = run.output().rfind("\x1b[?1049l");
        ASSERT_NE(restore, std::string::npos) << c.name;
        const std::size_t lastFrameEnd = run.output().rfind(kSynchronizedUpdateEnd, restore) + sizeof kSynchronizedUpdateEnd - 1;
        screen.feed("\x1b[?1049h");
        screen.feed(afterQuestions(run.output().substr(0, lastFrameEnd)));
        const bool square = c.args.size() > 2;
        TerminalPixelArea area{kColumns, kRows, {kCellWidth, kCellHeight}, std::nullopt};
        const PixelLayout layout = choosePixelLayout(area, square, builtinFont());
        const testing::RgbImage picture = screen.shown(layout.x, layout.y, layout.width, layout.height);
        EXPECT_LE(testing::largestChannelDifference(picture, testing::rasterized(last, {layout.scale, square})),
                  c.draws == PixelProtocol::Sixel ? 1 : 0)
            << c.name;
        EXPECT_EQ(screen.problems(), std::vector<std::string>{}) << c.name;
        screen.feed(run.output().substr(lastFrameEnd));
        EXPECT_EQ(screen.kittyImages(), 0u) << c.name;
        EXPECT_FALSE(screen.sixelDisplayMode()) << c.name;
        EXPECT_FALSE(screen.altScreen()) << c.name;
    }
}

// Pixels asked for where the size of a cell is unknown (no pixels in the
// terminal's size, no answer to CSI 16 t): nothing to draw them with.
TEST(TerminalPixelsEndToEnd, PixelsWithoutTheCellsSizeAreAnIllegalFunctionCall) {
    PtySetup setup;
    setup.args = {"--draw", "sixel"};
    PtyRun run(setup);
    ASSERT_TRUE(run.pumpUntil([&] { return run.errors().find("Hit any key") != std::string::npos; }));
    // Keys typed before the prompt has taken the terminal are dropped: let it.
    run.pumpUntil([] { return false; }, 0.3);
    run.send("x");
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.exitStatus(), 1);
    EXPECT_EQ(run.errors(),
              "Illegal function call in openTextScreen\nthe terminal does not say the size of its cells in pixels; --draw text draws the "
              "show as text\nHit any key to return to system\n");
    EXPECT_EQ(testing::differenceFromRestored(run), "");
}

// Keys typed while the terminal is asked are kept for the show: Esc among
// them ends it, even where the answers never come.
TEST(TerminalPixelsEndToEnd, EscTypedWhileTheTerminalIsAskedEndsTheShow) {
    for (const bool answering : {true, false}) {
        PtySetup setup = pixelTerminal(kKittyAnswers, {"--draw", "auto", "--from", "1000"});
        setup.answers = answering;
        PtyRun run(setup);
        run.send("ab\x1b");
        ASSERT_TRUE(run.waitForExit(5)) << (answering ? "answering" : "silent");
        EXPECT_EQ(run.exitStatus(), 0) << run.errors();
        EXPECT_EQ(testing::differenceFromRestored(run), "");
        EXPECT_EQ(run.inputLeft(), "");
    }
}

// Esc, a signal or a crash while a terminal that takes its bytes slowly is
// given a picture: the picture under way ends as its protocol needs (kitty's
// transfer finished, sixel's string ended), every picture is removed, and
// the terminal is as it was.
TEST(TerminalPixelsEndToEnd, EveryWayOutMidPictureLeavesNoPicture) {
    for (const auto* answers : {&kKittyAnswers, &kSixelAnswers}) {
        for (const int signal : {0, SIGTERM, SIGSEGV}) {
            // At scale 1, on a terminal that reads slower than the pictures come.
            PtySetup setup = pixelTerminal(*answers, {"--draw", "auto", "--from", "1000"});
            setup.columns = 40;
            setup.rows = 15;
            setup.readBytesPerSecond = 100'000;
            const std::string name = std::string(answers == &kKittyAnswers ? "kitty" : "sixel") + ", " +
                                     (signal == 0         ? "Esc"
                                      : signal == SIGTERM ? "SIGTERM"
                                                          : "SIGSEGV");
            PtyRun run(setup);
            ASSERT_TRUE(run.waitForFrames(3)) << name;
            if (signal) run.signal(signal);
            else run.send("\x1b");
            ASSERT_TRUE(run.waitForExit()) << name;
            EXPECT_EQ(run.exitStatus(), signal ? 128 + signal : 0) << name << ": " << run.errors();
            EXPECT_EQ(testing::differenceFromRestored(run), "") << name;
            PixelScreen screen(setup.columns, setup.rows, kCellWidth, kCellHeight);
            screen.feed("\x1b[?1049h" + afterQuestions(run.output()));
            EXPECT_FALSE(screen.kittyTransferOpen()) << name;
            EXPECT_EQ(screen.kittyImages(), 0u) << name;
            EXPECT_FALSE(screen.sixelDisplayMode()) << name;
            EXPECT_FALSE(screen.altScreen()) << name;
        }
    }
}

}  // namespace
}  // namespace leafshow
