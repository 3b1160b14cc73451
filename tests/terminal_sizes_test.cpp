// The real binary on pseudo-terminals of the sizes people have: what part of
// the screen each shows, the request for room where even that does not fit,
// and a resize while playing choosing again.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "tests/files.h"
#include "tests/headless_frames.h"
#include "tests/pty_run.h"

namespace leafshow {
namespace {

using testing::PtyRun;
using testing::PtySetup;

std::string differenceFromFrame(PtyRun& run, const DisplayMemory& frame, TerminalColours colours, const TerminalLayout& layout) {
    std::string difference = testing::differenceFromDisplay(run.terminal(), frame, colours, layout);
    if (difference.empty()) difference = testing::differenceInSurround(run.terminal(), layout);
    return difference;
}

// What a run wrote, replayed on an emulator of its size: for each
// synchronized update, how the screen it left differs from the frame it
// should show. (Replayed rather than watched, as a run's first updates can
// be read before a watcher is in place.)
std::vector<std::string> replayedDifferences(const std::string& output, int columns, int rows, const std::vector<DisplayMemory>& frames,
                                             TerminalColours colours, const TerminalLayout& layout) {
    static const std::string kBegin = "\x1b[?2026h", kEnd = "\x1b[?2026l";
    // An update ended for a status request and begun again is no frame's end.
    static const std::string kResumed = std::string(kStatusRequest) + kBegin;
    testing::VtermScreen terminal(columns, rows);
    std::vector<std::string> differences;
    std::size_t fed = 0;
    for (std::size_t begin; (begin = output.find(kBegin, fed)) != std::string::npos;) {
        std::size_t end = output.find(kEnd, begin);
        while (end != std::string::npos && output.compare(end + kEnd.size(), kResumed.size(), kResumed) == 0)
            end = output.find(kEnd, end + kEnd.size());
        if (end == std::string::npos) break;
        terminal.feed(std::string_view(output).substr(fed, end + kEnd.size() - fed));
        fed = end + kEnd.size();
        if (differences.size() == frames.size()) {
            differences.push_back("an extra frame");
            continue;
        }
        std::string difference = testing::differenceFromDisplay(terminal, frames[differences.size()], colours, layout);
        if (difference.empty()) difference = testing::differenceInSurround(terminal, layout);
        differences.push_back(difference);
    }
    return differences;
}

TerminalLayout shown(int cellColumns, int firstRow, int rowCount, int originRow, int originColumn) {
    TerminalLayout layout;
    layout.cellColumns = cellColumns;
    layout.firstRow = firstRow;
    layout.rowCount = rowCount;
    layout.originRow = originRow;
    layout.originColumn = originColumn;
    return layout;
}

// Each frame of a run shows exactly the rows and columns of the headless
// frame that the size keeps, and a recording keeps the terminal's size.
TEST(TerminalSizes, EachSizeShowsItsPartOfEveryFrame) {
    constexpr std::int64_t kFrom = 1500, kTo = 1508;
    const std::vector<DisplayMemory> frames = testing::headlessFrames(kFrom, kTo);
    struct Case {
        int columns, rows;
        std::vector<std::string> args;
        TerminalColours colours;
        TerminalLayout layout;
    };
    const Case cases[] = {
        {80, 24, {"--colors", "24bit"}, TerminalColours::TrueColour, shown(2, 0, 24, 0, 0)},
        {80, 23, {"--colors", "256"}, TerminalColours::Palette256, shown(2, 1, 23, 0, 0)},
        {80, 22, {"--colors", "16"}, TerminalColours::Ansi16, shown(2, 1, 22, 0, 0)},
        {79, 25, {"--colors", "24bit"}, TerminalColours::TrueColour, shown(1, 0, 25, 0, 19)},
        {40, 24, {"--colors", "256"}, TerminalColours::Palette256, shown(1, 0, 24, 0, 0)},
        {80, 24, {"--colors", "16", "--narrow"}, TerminalColours::Ansi16, shown(1, 0, 24, 0, 20)},
        {100, 22, {"--colors", "24bit", "--wide"}, TerminalColours::TrueColour, shown(2, 1, 22, 0, 10)},
    };
    for (const Case& c : cases) {
        std::string name = std::to_string(c.columns) + "x" + std::to_string(c.rows);
        for (const std::string& arg : c.args) name += " " + arg;
        const testing::TemporaryFolder folder("sizes");
        const std::string cast = folder / "recording.cast";
        PtySetup setup;
        setup.args = {"--from", std::to_string(kFrom), "--to", std::to_string(kTo), "--record", cast};
        setup.args.insert(setup.args.end(), c.args.begin(), c.args.end());
        setup.columns = c.columns;
        setup.rows = c.rows;
        PtyRun run(setup);
        ASSERT_TRUE(run.waitForExit()) << name;
        EXPECT_EQ(run.exitStatus(), 0) << name << ": " << run.errors();
        const std::vector<std::string> differences = replayedDifferences(run.output(), c.columns, c.rows, frames, c.colours, c.layout);
        ASSERT_EQ(differences.size(), frames.size()) << name;
        for (std::size_t i = 0; i < differences.size(); ++i) EXPECT_EQ(differences[i], "") << name << ", frame " << kFrom + i;
        EXPECT_EQ(testing::differenceFromRestored(run), "") << name;

        std::ifstream recording(cast);
        std::string header;
        std::getline(recording, header);
        const std::string size = "\"width\": " + std::to_string(c.columns) + ", \"height\": " + std::to_string(c.rows) + ",";
        EXPECT_NE(header.find(size), std::string::npos) << name << ": " << header;
    }
}

// The rows of the terminal that hold anything, each without the blanks
// around it.
std::vector<std::string> linesShown(PtyRun& run) {
    std::vector<std::string> lines;
    for (int row = 0; row < run.terminal().rows(); ++row) {
        const std::string text = run.terminal().rowText(row);
        const std::size_t first = text.find_first_not_of(' ');
        if (first != std::string::npos) lines.push_back(text.substr(first, text.find_last_not_of(' ') - first + 1));
    }
    return lines;
}

// Too small for even one column a cell and 22 rows (or two columns with
// --wide): the request for room, in whole words, while the show goes on
// unseen until Esc ends it.
TEST(TerminalSizes, TooSmallAsksForRoomInWholeWordsAndEscEnds) {
    struct Case {
        int columns, rows;
        std::vector<std::string> args;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {20, 5, {}, {"Make the terminal at", "least 40x22", "(it is 20x5).", "Esc ends the show."}},
        {1, 1, {}, {"!"}},
        {120, 21, {}, {"Make the terminal at least 40x22", "(it is 120x21).", "Esc ends the show."}},
        {79, 25, {"--wide"}, {"Make the terminal at least 80x22", "(it is 79x25).", "Esc ends the show."}},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.columns) + "x" + std::to_string(c.rows);
        PtySetup setup;
        setup.args = {"--from", "600"};
        setup.args.insert(setup.args.end(), c.args.begin(), c.args.end());
        setup.columns = c.columns;
        setup.rows = c.rows;
        PtyRun run(setup);
        ASSERT_TRUE(run.pumpUntil([&] { return linesShown(run) == c.lines; })) << name << ": " << ::testing::PrintToString(linesShown(run));
        run.pumpUntil([] { return false; }, 0.3);
        EXPECT_FALSE(run.exited()) << name;
        EXPECT_EQ(linesShown(run), c.lines) << name;
        run.send("\x1b");
        ASSERT_TRUE(run.waitForExit()) << name;
        EXPECT_EQ(run.exitStatus(), 0) << name << ": " << run.errors();
        EXPECT_EQ(testing::differenceFromRestored(run), "") << name;
    }
}

// A resize while playing chooses again: fewer rows, one column a cell, the
// request for room, and back to the whole screen, the show going on.
TEST(TerminalSizes, ResizeWhilePlayingChoosesAgain) {
    constexpr std::int64_t kFrom = 2400;
    const std::vector<DisplayMemory> frames = testing::headlessFrames(kFrom, kFrom + 2000);
    PtySetup setup;
    setup.args = {"--from", std::to_string(kFrom), "--colors", "24bit"};
    PtyRun run(setup);
    TerminalLayout layout = shown(2, 0, 25, 0, 0);
    std::size_t next = 0;  // the frame after the last one seen
    auto showsAFrame = [&] {
        const std::size_t from = next == 0 ? 0 : next - 1;
        for (std::size_t i = from; i < std::min(frames.size(), from + 200); ++i) {
            if (differenceFromFrame(run, frames[i], TerminalColours::TrueColour, layout).empty()) {
                next = i + 1;
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(run.pumpUntil(showsAFrame));

    struct Step {
        int columns, rows;
        std::optional<TerminalLayout> layout;  // none: too small
    };
    const Step steps[] = {
        {80, 24, shown(2, 0, 24, 0, 0)}, {60, 23, shown(1, 1, 23, 0, 10)}, {81, 22, shown(2, 1, 22, 0, 0)},
        {39, 30, std::nullopt},          {80, 25, shown(2, 0, 25, 0, 0)},
    };
    const std::vector<std::string> request = {"Make the terminal at least 40x22", "(it is 39x30).", "Esc ends the show."};
    for (const Step& step : steps) {
        const std::string name = std::to_string(step.columns) + "x" + std::to_string(step.rows);
        const std::size_t before = next;
        run.resize(step.columns, step.rows);
        if (!step.layout) {
            ASSERT_TRUE(run.pumpUntil([&] { return linesShown(run) == request; })) << name;
            continue;
        }
        // Frames drawn for the new size, and the show moving on.
        layout = *step.layout;
        ASSERT_TRUE(run.pumpUntil([&] { return showsAFrame() && next > before + 2; }))
            << name << ", after frame " << kFrom + static_cast<std::int64_t>(next) - 1 << ": "
            << differenceFromFrame(run, frames[next == 0 ? 0 : next - 1], TerminalColours::TrueColour, layout);
    }

    run.send("\x1b");
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.exitStatus(), 0);
    EXPECT_EQ(testing::differenceFromRestored(run), "");
}

}  // namespace
}  // namespace leafshow
