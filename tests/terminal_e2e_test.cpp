// The real binary on a pseudo-terminal, read back through a real terminal
// emulator: what it shows, which keys end it, and that every way out leaves
// the terminal as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "content/content_stream.h"
#include "engine/frame_loop.h"
#include "platform/headless/headless.h"
#include "core/tick_clock.h"
#include "tests/headless_frames.h"
#include "tests/process.h"
#include "tests/pty_run.h"

namespace leafshow {
namespace {

using testing::PtyRun;
using testing::PtySetup;

// Frames from..to as the headless player computes them.
std::vector<DisplayMemory> expectedFrames(std::int64_t from, std::int64_t to) { return testing::headlessFrames(from, to); }

struct Layout {
    TerminalColours colours;
    bool narrow;
    int originRow, originColumn;
};

std::string differenceFromFrame(PtyRun& run, const DisplayMemory& frame, const Layout& layout) {
    std::string difference = testing::differenceFromDisplay(run.terminal(), frame, layout.colours, layout.narrow,
                                                            layout.originRow, layout.originColumn);
    if (difference.empty()) difference = testing::differenceInSurround(run.terminal(), layout.narrow, layout.originRow, layout.originColumn);
    return difference;
}

// After each update the screen must show one of the frames, never going
// back: a repaint shows the same frame again, a hidden stretch skips some.
// An update drawn for the old size just as the size changes may not match.
struct FrameFollower {
    FrameFollower(const std::vector<DisplayMemory>& all, Layout first) : frames(all), layout(first) {}

    const std::vector<DisplayMemory>& frames;
    Layout layout;
    std::size_t next = 0;
    bool lastMatched = false;
    int mismatches = 0;
    std::string firstMismatch;

    void check(PtyRun& run) {
        const std::size_t from = next == 0 ? 0 : next - 1;
        for (std::size_t i = from; i < std::min(frames.size(), from + 200); ++i) {
            if (differenceFromFrame(run, frames[i], layout).empty()) {
                next = i + 1;
                lastMatched = true;
                return;
            }
        }
        lastMatched = false;
        if (mismatches++ == 0 && from < frames.size()) firstMismatch = differenceFromFrame(run, frames[from], layout);
    }
};

std::string modeArgument(TerminalColours colours) {
    switch (colours) {
    case TerminalColours::Ansi16: return "16";
    case TerminalColours::Palette256: return "256";
    case TerminalColours::TrueColour: break;
    }
    return "24bit";
}

// Every frame of a run, cell for cell in glyph and colour, in each colour
// mode and both widths, centred when the terminal is larger.
TEST(TerminalEndToEnd, ShowsEveryFrameAsTheHeadlessPlayerComputesIt) {
    constexpr std::int64_t kFrom = 1200, kTo = 1210;
    const std::vector<DisplayMemory> frames = expectedFrames(kFrom, kTo);
    struct Case {
        TerminalColours colours;
        bool narrow;
        int columns, rows;
    };
    const Case cases[] = {
        {TerminalColours::TrueColour, false, 80, 25}, {TerminalColours::Palette256, false, 80, 25},
        {TerminalColours::Ansi16, false, 80, 25},     {TerminalColours::TrueColour, true, 40, 25},
        {TerminalColours::Palette256, true, 40, 25},  {TerminalColours::Ansi16, true, 40, 25},
        {TerminalColours::TrueColour, false, 101, 30}, {TerminalColours::Ansi16, true, 80, 25},
    };
    for (const Case& c : cases) {
        const std::string name = modeArgument(c.colours) + (c.narrow ? " narrow " : " wide ") + std::to_string(c.columns) + "x" +
                                 std::to_string(c.rows);
        PtySetup setup;
        setup.args = {"--from", std::to_string(kFrom), "--to", std::to_string(kTo), "--colors", modeArgument(c.colours)};
        if (c.narrow) setup.args.push_back("--narrow");
        setup.columns = c.columns;
        setup.rows = c.rows;
        PtyRun run(setup);
        const int width = c.narrow ? 40 : 80;
        const Layout layout{c.colours, c.narrow, (c.rows - 25) / 2, (c.columns - width) / 2};
        std::vector<std::string> differences;
        run.onFrameEnd = [&] {
            const std::size_t index = static_cast<std::size_t>(run.framesEnded() - 1);
            differences.push_back(index < frames.size() ? differenceFromFrame(run, frames[index], layout) : "an extra frame");
        };
        ASSERT_TRUE(run.waitForExit()) << name;
        EXPECT_EQ(run.exitStatus(), 0) << name << ": " << run.errors();
        ASSERT_EQ(differences.size(), frames.size()) << name;
        for (std::size_t i = 0; i < differences.size(); ++i) EXPECT_EQ(differences[i], "") << name << ", frame " << kFrom + i;
        EXPECT_EQ(testing::differenceFromRestored(run), "") << name;
    }
}

// Nothing but Esc ends it, one key a frame; Esc ends it within a frame (two
// allowed, for a loaded machine).
TEST(TerminalEndToEnd, EscEndsItAndNoOtherKeyDoes) {
    PtySetup setup;
    setup.args = {"--from", "300"};
    PtyRun run(setup);
    ASSERT_TRUE(run.waitForFrames(2));
    std::mt19937 random(7);
    std::string burst;
    while (burst.size() < 24) {
        const char c = static_cast<char>(random() % 256);
        if (c != '\x1b') burst += c;
    }
    const std::string keys[] = {"\x1b[A", "\x1b[B", "\x1bOD", "\x1b[1;5C", "\x1bOP", "\x1b[15~", "\x1b[24~", "\x1b[[A",
                                "\x1bx", "\x03", "\x1a", "\x1c", "\x11", "\x13", "q", "\xc3\xa4", burst};
    for (const std::string& key : keys) {
        run.send(key);
        ASSERT_TRUE(run.waitForFrames(2)) << "stopped after a key of " << key.size() << " bytes";
    }
    // The burst was many keys; let them all be taken.
    ASSERT_TRUE(run.waitForFrames(30));
    const int framesBeforeEsc = run.framesEnded();
    run.send("\x1b");
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.exitStatus(), 0);
    EXPECT_LE(run.framesEnded() - framesBeforeEsc, 2);
    EXPECT_EQ(testing::differenceFromRestored(run), "");

    // Under kitty's keyboard protocol Esc comes as CSI 27 u: it ends the program too.
    PtyRun again(setup);
    ASSERT_TRUE(again.waitForFrames(1));
    again.send("\x1b[27u");
    ASSERT_TRUE(again.waitForExit());
    EXPECT_EQ(again.exitStatus(), 0);
}

// Terminating signals end it with 128 + the signal, crashes die of theirs;
// either way the terminal is as it was.
TEST(TerminalEndToEnd, EverySignalLeavesTheTerminalAsItWas) {
    for (int number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS}) {
        PtySetup setup;
        setup.args = {"--from", "100"};
        PtyRun run(setup);
        ASSERT_TRUE(run.waitForFrames(2)) << strsignal(number);
        run.signal(number);
        ASSERT_TRUE(run.waitForExit()) << strsignal(number);
        EXPECT_EQ(run.exitStatus(), 128 + number) << strsignal(number) << ": " << run.errors();
        EXPECT_EQ(testing::differenceFromRestored(run), "") << strsignal(number);
    }
}

TEST(TerminalEndToEnd, StopsOnSuspendAndRepaintsOnContinue) {
    constexpr std::int64_t kFrom = 400;
    const std::vector<DisplayMemory> frames = expectedFrames(kFrom, kFrom + 2000);
    PtySetup setup;
    setup.args = {"--from", std::to_string(kFrom)};
    PtyRun run(setup);
    FrameFollower follower(frames, {TerminalColours::Palette256, false, 0, 0});
    run.onFrameEnd = [&] { follower.check(run); };
    ASSERT_TRUE(run.waitForFrames(3));

    run.signal(SIGTSTP);
    ASSERT_TRUE(run.pumpUntil([&] { return run.stopped(); }));
    run.pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(testing::differenceFromRestored(run), "");

    const std::size_t shownBefore = follower.next;
    run.signal(SIGCONT);
    ASSERT_TRUE(run.waitForFrames(3));
    EXPECT_GT(follower.next, shownBefore);
    EXPECT_TRUE(follower.lastMatched);
    EXPECT_EQ(run.modes().c_lflag & ECHO, 0u);  // raw again
    EXPECT_TRUE(run.terminal().altScreen());
    EXPECT_EQ(follower.mismatches, 0) << follower.firstMismatch;

    run.send("\x1b");
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.exitStatus(), 0);
    EXPECT_EQ(testing::differenceFromRestored(run), "");
}

// A resize recentres and repaints; too small a terminal gets a message
// naming the size needed while the show goes on, and the show comes back.
TEST(TerminalEndToEnd, ResizeRepaintsAndTooSmallAsksForRoom) {
    constexpr std::int64_t kFrom = 800;
    const std::vector<DisplayMemory> frames = expectedFrames(kFrom, kFrom + 2000);
    PtySetup setup;
    setup.args = {"--from", std::to_string(kFrom), "--colors", "24bit"};
    PtyRun run(setup);
    FrameFollower follower(frames, {TerminalColours::TrueColour, false, 0, 0});
    run.onFrameEnd = [&] { follower.check(run); };
    ASSERT_TRUE(run.waitForFrames(3));

    EXPECT_TRUE(follower.lastMatched) << follower.firstMismatch;

    follower.layout = {TerminalColours::TrueColour, false, 3, 10};
    run.resize(100, 31);
    ASSERT_TRUE(run.waitForFrames(3));
    EXPECT_TRUE(follower.lastMatched) << follower.firstMismatch;

    auto shows = [&](const std::string& text) {
        for (int row = 0; row < run.terminal().rows(); ++row) {
            if (run.terminal().rowText(row).find(text) != std::string::npos) return true;
        }
        return false;
    };
    run.resize(60, 20);
    ASSERT_TRUE(run.pumpUntil([&] { return shows("Make the terminal at least 40x22") && shows("(it is 60x20)."); }));
    run.pumpUntil([] { return false; }, 0.5);
    EXPECT_FALSE(run.exited());

    const std::size_t shownBefore = follower.next;
    follower.layout = {TerminalColours::TrueColour, false, 0, 0};
    run.resize(80, 25);
    ASSERT_TRUE(run.waitForFrames(3));
    EXPECT_TRUE(follower.lastMatched) << follower.firstMismatch;
    EXPECT_GT(follower.next, shownBefore + 5);  // the show went on meanwhile
    EXPECT_LE(follower.mismatches, 4) << follower.firstMismatch;

    run.send("\x1b");
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.exitStatus(), 0);
}

// With standard input redirected, each poll takes its next byte, and the
// end of the input ends the program as Esc does.
TEST(TerminalEndToEnd, RedirectedInputGivesOneByteAFrame) {
    for (const std::string& input : {std::string("ab"), std::string("x\x1bnever read")}) {
        PtySetup setup;
        setup.input = input;
        PtyRun run(setup);
        ASSERT_TRUE(run.waitForExit());
        EXPECT_EQ(run.exitStatus(), 0) << run.errors();
        EXPECT_EQ(run.framesEnded(), input == "ab" ? 3 : 2);
        EXPECT_EQ(testing::differenceFromRestored(run), "");
    }
}

// Without a terminal that shows colour there is no screen to open.
TEST(TerminalEndToEnd, NoColourTerminalIsAnIllegalFunctionCall) {
    const std::string cast = ::testing::TempDir() + "leafshow_never_shown.cast";
    const auto piped = testing::runProcess(testing::leafshowBinary(), {"--record", cast});
    EXPECT_EQ(piped.exitStatus, 1);
    EXPECT_NE(access(cast.c_str(), F_OK), 0) << "left a recording of nothing";
    EXPECT_EQ(piped.out, "");
    EXPECT_NE(piped.err.find("Illegal function call"), std::string::npos) << piped.err;
    EXPECT_NE(piped.err.find("standard output is not a terminal"), std::string::npos) << piped.err;
    EXPECT_NE(piped.err.find("Hit any key to return to system\n"), std::string::npos) << piped.err;

    for (const char* term : {"dumb", ""}) {
        PtySetup setup;
        setup.env = {{"TERM", term}};
        PtyRun run(setup);
        ASSERT_TRUE(run.pumpUntil([&] { return run.errors().find("Hit any key") != std::string::npos; })) << term;
        EXPECT_NE(run.errors().find("Illegal function call"), std::string::npos) << run.errors();
        run.pumpUntil([] { return false; }, 0.3);
        EXPECT_FALSE(run.exited()) << "did not wait for a key";
        run.send("k");
        ASSERT_TRUE(run.waitForExit());
        EXPECT_EQ(run.exitStatus(), 1);
        EXPECT_EQ(run.output(), "");
        EXPECT_EQ(testing::differenceFromRestored(run), "") << term;
    }
}

// A signal during the wait for a key after a fault, in either backend,
// still leaves the terminal's modes as they were.
TEST(TerminalEndToEnd, SignalDuringTheKeyWaitAfterAFaultRestoresTheTerminal) {
    for (const bool window : {false, true}) {
        PtySetup setup;
        if (window) {
            setup.args = {"--window"};
            setup.env = {{"TERM", "xterm-256color"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};
        } else {
            setup.env = {{"TERM", "dumb"}};
        }
        PtyRun run(setup);
        const bool prompted = run.pumpUntil([&] {
            return run.errors().find("Hit any key") != std::string::npos || run.errors().find("built without the window") != std::string::npos;
        });
        if (window && run.errors().find("built without the window") != std::string::npos) continue;
        ASSERT_TRUE(prompted) << window << run.errors();
        run.pumpUntil([] { return false; }, 0.2);
        run.signal(SIGTERM);
        ASSERT_TRUE(run.waitForExit()) << window;
        EXPECT_EQ(testing::differenceFromRestored(run), "") << window;
    }
}

TEST(TerminalEndToEnd, OptionsOfOtherBackendsAreUsageErrors) {
    const std::vector<std::vector<std::string>> bad = {
        {"--dump-screen", "-"}, {"--keys", "-"}, {"--font", "x.psf"}, {"--scale", "2"}, {"--png", "x.png"},
        {"--headless", "--narrow"}, {"--headless", "--colors", "16"}, {"--record", "/nonexistent-dir/x.cast"},
    };
    for (const auto& args : bad) {
        const auto result = testing::runProcess(testing::leafshowBinary(), args);
        EXPECT_EQ(result.exitStatus, 2) << args[0] << " " << args[1];
        EXPECT_NE(result.err.find("--help"), std::string::npos) << result.err;
    }
}

// A JSON string's contents, as asciicast events carry them.
std::string unescapeJson(const std::string& text, std::size_t& at) {
    std::string out;
    ++at;  // opening quote
    while (text[at] != '"') {
        char c = text[at++];
        if (c != '\\') {
            out += c;
            continue;
        }
        c = text[at++];
        if (c == 'u') {
            out += static_cast<char>(std::stoi(text.substr(at, 4), nullptr, 16));
            at += 4;
        } else {
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        }
    }
    ++at;
    return out;
}

struct Event {
    double seconds;
    std::string data;
};

std::vector<Event> outputEvents(const std::string& path, std::string& header) {
    std::ifstream file(path);
    std::getline(file, header);
    std::vector<Event> events;
    for (std::string line; std::getline(file, line);) {
        if (line.find("\"o\"") == std::string::npos) continue;
        std::size_t at = line.find(", \"o\", ") + 7;
        events.push_back({std::stod(line.substr(1)), unescapeJson(line, at)});
    }
    return events;
}

// A headless recording is the terminal rendering of each frame at its tick
// time; a terminal recording is exactly what the terminal was sent.
TEST(TerminalEndToEnd, RecordingsHoldWhatTheTerminalGets) {
    const std::string path = ::testing::TempDir() + "leafshow_headless.cast";
    const auto result = testing::runProcess(testing::leafshowBinary(),
                                            {"--headless", "--from", "1000", "--to", "1040", "--record", path, "--colors", "256"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    std::string header;
    const std::vector<Event> events = outputEvents(path, header);
    EXPECT_EQ(header.rfind("{\"version\": 2, \"width\": 80, \"height\": 25", 0), 0u) << header;
    EXPECT_NE(header.find("\"palette\": \"#000000:#aa0000:#00aa00:#aa5500:#0000aa:#aa00aa:#00aaaa:#aaaaaa:"), std::string::npos);
    const std::vector<DisplayMemory> frames = expectedFrames(1000, 1040);
    ASSERT_EQ(events.size(), frames.size() + 1);  // and the restore
    testing::VtermScreen terminal(80, 25);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_NEAR(events[i].seconds, static_cast<double>(i) * kTimerCountsPerTick / kTimerHz, 1e-6);
        terminal.feed(events[i].data);
        EXPECT_EQ(testing::differenceFromDisplay(terminal, frames[i], TerminalColours::Palette256, false, 0, 0), "") << i;
    }
    terminal.feed(events.back().data);
    EXPECT_FALSE(terminal.altScreen());
    EXPECT_TRUE(terminal.cursorVisible());

    const std::string live = ::testing::TempDir() + "leafshow_terminal.cast";
    PtySetup setup;
    setup.args = {"--to", "20", "--record", live};
    PtyRun run(setup);
    ASSERT_TRUE(run.waitForExit());
    ASSERT_EQ(run.exitStatus(), 0) << run.errors();
    std::string sent;
    const std::vector<Event> liveEvents = outputEvents(live, header);
    for (const Event& event : liveEvents) sent += event.data;
    EXPECT_EQ(sent, run.output());
    EXPECT_EQ(liveEvents.size(), 21u);
    EXPECT_NE(header.find("\"timestamp\": "), std::string::npos);
}

// A recording into a pipe whose reader goes away fails its writes: the show
// goes on, and ends with the terminal as it was and the failure reported.
TEST(TerminalEndToEnd, RecordingIntoAClosedPipeIsReportedNotFatal) {
    const std::string fifo = ::testing::TempDir() + "leafshow_record.fifo";
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader is a process of its own, so no other process holds the pipe open.
    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        const int fd = open(fifo.c_str(), O_RDONLY);
        char buffer[1000];
        [[maybe_unused]] const ssize_t n = read(fd, buffer, sizeof buffer);
        _exit(0);
    }
    PtySetup setup;
    setup.args = {"--from", "100", "--record", fifo};
    PtyRun run(setup);
    ASSERT_TRUE(run.waitForFrames(2));
    int status = 0;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    ASSERT_TRUE(run.waitForFrames(5));
    run.send("\x1b");
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.exitStatus(), 1) << run.errors();
    EXPECT_NE(run.errors().find("could not write the recording"), std::string::npos) << run.errors();
    EXPECT_EQ(testing::differenceFromRestored(run), "");
    unlink(fifo.c_str());
}

}  // namespace
}  // namespace leafshow
