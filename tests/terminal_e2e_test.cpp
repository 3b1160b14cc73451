// The real binary on a pseudo-terminal, read back through a real terminal
// emulator: what it shows, which keys end it, and that every way out leaves
// the terminal as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "content/content_stream.h"
#include "core/tick_clock.h"
#include "engine/frame_loop.h"
#include "platform/ansi/terminal_query.h"
#include "platform/headless/headless.h"
#include "tests/files.h"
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
    std::string difference =
        testing::differenceFromDisplay(run.terminal(), frame, layout.colours, layout.narrow, layout.originRow, layout.originColumn);
    if (difference.empty())
        difference = testing::differenceInSurround(run.terminal(), layout.narrow, layout.originRow, layout.originColumn);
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
// mode and both widths, centred when the terminal is larger; the same in
// the C locale and with NO_COLOR set, which change nothing.
TEST(TerminalEndToEnd, ShowsEveryFrameAsTheHeadlessPlayerComputesIt) {
    constexpr std::int64_t kFrom = 1200, kTo = 1210;
    const std::vector<DisplayMemory> frames = expectedFrames(kFrom, kTo);
    struct Case {
        TerminalColours colours;
        bool narrow;
        int columns, rows;
        bool plainLocale = false;  // LANG=C, LC_ALL=C, NO_COLOR=1
    };
    const Case cases[] = {
        {TerminalColours::TrueColour, false, 80, 25},       {TerminalColours::Palette256, false, 80, 25},
        {TerminalColours::Ansi16, false, 80, 25},           {TerminalColours::TrueColour, true, 40, 25},
        {TerminalColours::Palette256, true, 40, 25},        {TerminalColours::Ansi16, true, 40, 25},
        {TerminalColours::TrueColour, false, 101, 30},      {TerminalColours::Ansi16, true, 80, 25},
        {TerminalColours::Palette256, false, 80, 25, true},
    };
    for (const Case& c : cases) {
        const std::string name = modeArgument(c.colours) + (c.narrow ? " narrow " : " wide ") + std::to_string(c.columns) + "x" +
                                 std::to_string(c.rows) + (c.plainLocale ? " LANG=C NO_COLOR=1" : "");
        PtySetup setup;
        if (c.plainLocale) setup.env.insert(setup.env.end(), {{"LANG", "C"}, {"LC_ALL", "C"}, {"NO_COLOR", "1"}});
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

// Nothing but Esc ends it, one key a frame, also a key whose bytes come 80
// ms apart as over ssh on a slow link. A lone Esc is the Esc key once the
// escape wait is over (100 ms, or what ESCDELAY says, at most a second) and
// ends the show within two frames of that: a frame counted here is one
// drawn between Esc and the end.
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
    const std::string keys[] = {"\x1b[A", "\x1b[B", "\x1bOD", "\x1b[1;5C", "\x1bOP", "\x1b[15~", "\x1b[24~", "\x1b[[A", "\x1bx",
                                "\x03",   "\x1a",   "\x1c",   "\x11",      "\x13",   "q",        "\xc3\xa4", burst};
    for (const std::string& key : keys) {
        run.send(key);
        ASSERT_TRUE(run.waitForFrames(2)) << "stopped after a key of " << key.size() << " bytes";
    }
    for (const std::string slow : {"\x1b[A", "\x1bOB", "\x1b[15~", "\x1b[1;5D"}) {
        // Sleeping, not reading, keeps the gaps exact; the frames wait in the terminal meanwhile.
        for (const char byte : slow) {
            run.send(std::string(1, byte));
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
        }
        ASSERT_TRUE(run.waitForFrames(2)) << "stopped after a key of " << slow.size() << " bytes sent 80 ms apart";
    }
    // The burst was many keys; let them all be taken.
    ASSERT_TRUE(run.waitForFrames(30));
    const int framesBeforeEsc = run.framesEnded();
    run.send("\x1b");
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.exitStatus(), 0);
    EXPECT_LE(run.framesEnded() - framesBeforeEsc, 1 + 2);
    EXPECT_EQ(testing::differenceFromRestored(run), "");

    // Under kitty's keyboard protocol Esc comes as CSI 27 u: it ends the
    // program too, without the wait.
    PtyRun again(setup);
    ASSERT_TRUE(again.waitForFrames(1));
    const int framesBeforeKittyEsc = again.framesEnded();
    again.send("\x1b[27u");
    ASSERT_TRUE(again.waitForExit());
    EXPECT_EQ(again.exitStatus(), 0);
    EXPECT_LE(again.framesEnded() - framesBeforeKittyEsc, 2);

    // With standard input closed the keys come from the terminal itself,
    // also when a file opened since (the recording) has taken its number.
    PtySetup closed = setup;
    closed.inputPath = "";
    const testing::TemporaryFolder folder("terminal");
    const std::string cast = folder / "keys_from_tty.cast";
    closed.args.insert(closed.args.end(), {"--record", cast});
    PtyRun fromTerminal(closed);
    ASSERT_TRUE(fromTerminal.waitForFrames(2)) << fromTerminal.errors();
    fromTerminal.send("q\x1b[A");
    ASSERT_TRUE(fromTerminal.waitForFrames(3));
    const int framesBeforeTtyEsc = fromTerminal.framesEnded();
    fromTerminal.send("\x1b");
    ASSERT_TRUE(fromTerminal.waitForExit());
    EXPECT_EQ(fromTerminal.exitStatus(), 0) << fromTerminal.errors();
    EXPECT_LE(fromTerminal.framesEnded() - framesBeforeTtyEsc, 1 + 2);
    EXPECT_EQ(testing::differenceFromRestored(fromTerminal), "");
    EXPECT_EQ(fromTerminal.inputLeft(), "");

    // Timed on a terminal that never answers: an answer that follows an
    // Esc shows it was typed alone, and ends the wait at once.
    const struct {
        const char* escdelay;
        int waitFrames;  // the wait, in whole frames
        bool answers;
    } waits[] = {{"0", 0, false}, {"400", 7, false}, {"5000", 18, false}, {"5000", 0, true}};
    for (const auto& wait : waits) {
        PtySetup delayed = setup;
        delayed.env.emplace_back("ESCDELAY", wait.escdelay);
        delayed.answers = wait.answers;
        const std::string name = std::string("ESCDELAY=") + wait.escdelay + (wait.answers ? ", answered" : "");
        PtyRun waited(delayed);
        ASSERT_TRUE(waited.waitForFrames(2)) << name;
        const int framesBefore = waited.framesEnded();
        waited.send("\x1b");
        ASSERT_TRUE(waited.waitForExit()) << name;
        EXPECT_EQ(waited.exitStatus(), 0) << name;
        EXPECT_GE(waited.framesEnded() - framesBefore, wait.waitFrames - 1) << name;
        EXPECT_LE(waited.framesEnded() - framesBefore, wait.waitFrames + 2) << name;
        EXPECT_EQ(waited.inputLeft(), "") << name;
    }
}

// As a screensaver, the first key ends the show with exit status 0, whatever
// key it is and however many bytes it takes, and neither it nor what came
// with it is left for the shell; from redirected input, the first byte does.
TEST(TerminalEndToEnd, ScreensaverEndsOnAnyKeyAndLeavesNoneForTheShell) {
    for (const std::string key : {"q", "\x1b[A", "\x03", "\xc3\xa4xyz", "\x1b"}) {
        PtySetup setup;
        setup.args = {"--screensaver", "--from", "300"};
        PtyRun run(setup);
        ASSERT_TRUE(run.waitForFrames(2)) << key;
        const int framesBeforeKey = run.framesEnded();
        run.send(key);
        ASSERT_TRUE(run.waitForExit(5)) << key;
        EXPECT_EQ(run.exitStatus(), 0) << key << ": " << run.errors();
        EXPECT_LE(run.framesEnded() - framesBeforeKey, 2) << key;
        EXPECT_EQ(testing::differenceFromRestored(run), "") << key;
        EXPECT_EQ(run.inputLeft(), "") << key;
    }
    PtySetup redirected;
    redirected.args = {"--screensaver"};
    redirected.input = "ab";
    PtyRun run(redirected);
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.exitStatus(), 0) << run.errors();
    EXPECT_EQ(run.framesEnded(), 1);
    EXPECT_EQ(testing::differenceFromRestored(run), "");
}

// Every signal whose default action would end the program, with the way
// it ends: asked to end, or at a limit, it exits with 128 + the signal; at a
// fault of its own it dies of the signal. Either way the terminal is as it
// was.
struct EndingSignal {
    int number;
    bool diesOfIt;
};
std::vector<EndingSignal> endingSignals() {
    std::vector<EndingSignal> all;
    for (int number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO, SIGPWR,
                       SIGSTKFLT, SIGRTMIN, SIGRTMAX}) {
        all.push_back({number, false});
    }
    for (int number : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP}) all.push_back({number, true});
    return all;
}

std::string signalName(int number) { return std::to_string(number) + " (" + strsignal(number) + ")"; }

void expectEndedBy(PtyRun& run, const EndingSignal& signal, const std::string& where) {
    const std::string name = signalName(signal.number) + where;
    EXPECT_EQ(run.exitStatus(), 128 + signal.number) << name << ": " << run.errors();
    EXPECT_EQ(run.killedBy(), signal.diesOfIt ? signal.number : 0) << name;
    EXPECT_EQ(testing::differenceFromRestored(run), "") << name;
}

TEST(TerminalEndToEnd, EverySignalThatEndsItLeavesTheTerminalAsItWas) {
    for (const EndingSignal& signal : endingSignals()) {
        PtySetup setup;
        setup.args = {"--from", "100"};
        PtyRun run(setup);
        ASSERT_TRUE(run.waitForFrames(2)) << signalName(signal.number);
        run.signal(signal.number);
        ASSERT_TRUE(run.waitForExit()) << signalName(signal.number);
        expectEndedBy(run, signal, "");
    }
}

// Each stop signal hands the terminal back and stops; continued, the show
// takes the terminal again and repaints. Continued in the background (bg),
// it stops again before touching the terminal, until it is in the foreground.
TEST(TerminalEndToEnd, StopsOnSuspendAndRepaintsOnContinue) {
    constexpr std::int64_t kFrom = 400;
    const std::vector<DisplayMemory> frames = expectedFrames(kFrom, kFrom + 2000);
    PtySetup setup;
    setup.args = {"--from", std::to_string(kFrom)};
    PtyRun run(setup);
    // libvterm reads a 24-bit colour back as it was set.
    FrameFollower follower(frames, {TerminalColours::TrueColour, false, 0, 0});
    run.onFrameEnd = [&] { follower.check(run); };
    ASSERT_TRUE(run.waitForFrames(3));

    for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        const std::string name = signalName(stop);
        run.signal(stop);
        ASSERT_TRUE(run.pumpUntil([&] { return run.stopped(); })) << name;
        run.pumpUntil([] { return false; }, 0.2);
        EXPECT_EQ(testing::differenceFromRestored(run), "") << name;

        if (stop == SIGTTIN) {
            const std::size_t written = run.output().size();
            run.continueInBackground();
            ASSERT_TRUE(run.pumpUntil([&] { return !run.stopped(); })) << name;
            ASSERT_TRUE(run.pumpUntil([&] { return run.stopped(); })) << name << ": went on in the background";
            run.pumpUntil([] { return false; }, 0.2);
            EXPECT_EQ(run.output().size(), written) << name << ": wrote to the terminal from the background";
            EXPECT_EQ(testing::differenceFromRestored(run), "") << name;
            run.continueInForeground();
        } else {
            run.signal(SIGCONT);
        }
        ASSERT_TRUE(run.pumpUntil([&] { return !run.stopped(); })) << name;
        const std::size_t shownBefore = follower.next;
        ASSERT_TRUE(run.waitForFrames(3)) << name;
        EXPECT_GT(follower.next, shownBefore) << name;
        EXPECT_TRUE(follower.lastMatched) << name;
        EXPECT_EQ(run.modes().c_lflag & ECHO, 0u) << name;  // raw again
        EXPECT_TRUE(run.terminal().altScreen()) << name;
    }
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

// A terminal at the end of a slow link, which reads a limited number of
// bytes a second: the show keeps its pace (five seconds of show end in
// about five seconds, not in the twenty-five that sending every frame
// whole would take), the terminal shows fewer frames, each one of the
// show's in order; answered or not, as writes never block. Esc's restore
// comes behind little more than a quarter second of the link, not what the
// system's buffers hold; and no answer is left for the shell.
TEST(TerminalEndToEnd, ASlowTerminalDropsFramesNeverTime) {
    constexpr std::int64_t kFrom = 300, kShowFrames = 91;  // five seconds
    const std::vector<DisplayMemory> frames = expectedFrames(kFrom, kFrom + kShowFrames);
    const struct {
        const char* name;
        double bytesPerSecond;
        bool answers;
        bool escAfterASecond;      // else the show plays to its end
        std::size_t mostAfterEsc;  // bytes the terminal reads from Esc (or the signal) to the restore
        int signal = 0;            // sent a second in, in place of Esc
    } cases[] = {
        {"20 KB/s, answering", 20'000, true, false, 0},
        {"20 KB/s, never answering", 20'000, false, false, 0},
        {"2 KB/s, Esc", 2'000, true, true, 2'500},
        {"20 KB/s, Esc", 20'000, true, true, 8'000},
        {"2 KB/s, SIGTERM", 2'000, true, true, 2'500, SIGTERM},
        {"2 KB/s, SIGSEGV", 2'000, true, true, 2'500, SIGSEGV},
    };
    for (const auto& c : cases) {
        PtySetup setup;
        setup.args = {"--from", std::to_string(kFrom), "--to", std::to_string(kFrom + kShowFrames)};
        setup.answers = c.answers;
        setup.readBytesPerSecond = c.bytesPerSecond;
        const auto start = std::chrono::steady_clock::now();
        PtyRun run(setup);
        // 24-bit where the terminal says it draws it, else as TERM says.
        FrameFollower follower(frames, {c.answers ? TerminalColours::TrueColour : TerminalColours::Palette256, false, 0, 0});
        run.onFrameEnd = [&] { follower.check(run); };
        std::size_t readAtEsc = 0;
        if (c.escAfterASecond) {
            run.pumpUntil([] { return false; }, 1.0);
            readAtEsc = run.output().size();
            if (c.signal) {
                run.signal(c.signal);
            } else {
                run.send("\x1b");
            }
        }
        ASSERT_TRUE(run.waitForExit(30)) << c.name;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(run.exitStatus(), c.signal ? 128 + c.signal : 0) << c.name << ": " << run.errors();
        EXPECT_EQ(testing::differenceFromRestored(run), "") << c.name;
        // A crash has no time to wait for the answers still to come.
        if (c.signal != SIGSEGV) {
            EXPECT_EQ(run.inputLeft(), "") << c.name;
        }
        // Only the frame cut short at the end may show what is no frame of the show.
        EXPECT_TRUE(follower.mismatches == 0 || (follower.mismatches == 1 && !follower.lastMatched))
            << c.name << ": " << follower.firstMismatch;
        if (c.escAfterASecond) {
            const std::size_t restore = run.output().find("\x1b[?1049l", readAtEsc);
            ASSERT_NE(restore, std::string::npos) << c.name;
            EXPECT_LE(restore - readAtEsc, c.mostAfterEsc) << c.name;
            continue;
        }
        EXPECT_LT(seconds, 12) << c.name << ": the show was held up by the terminal";
        EXPECT_GE(run.framesEnded(), 5) << c.name;
        EXPECT_LT(run.framesEnded(), kShowFrames / 2) << c.name << ": no frame was dropped";
        // Answering, the terminal is never far behind (a second at most); not, the system's buffers hold it back
        // by what they hold.
        EXPECT_GE(follower.next, frames.size() * (c.answers ? 3 : 1) / (c.answers ? 4 : 3))
            << c.name << ": the last frames shown are not the show's last";
    }
}

// With standard input redirected, each poll takes its next byte, and the
// end of the input ends the program as Esc does. It is no keyboard: no byte
// is lost however many wait.
TEST(TerminalEndToEnd, RedirectedInputGivesOneByteAFrame) {
    const struct {
        std::string input;
        int frames;
    } cases[] = {{"ab", 3}, {"x\x1bnever read", 2}, {std::string(20, ' ') + "\x1b", 21}};
    for (const auto& c : cases) {
        PtySetup setup;
        setup.input = c.input;
        PtyRun run(setup);
        ASSERT_TRUE(run.waitForExit());
        EXPECT_EQ(run.exitStatus(), 0) << run.errors();
        EXPECT_EQ(run.framesEnded(), c.frames) << c.input;
        EXPECT_EQ(testing::differenceFromRestored(run), "");
    }
}

// The terminal's keyboard is the PC's: at most 15 keys wait, and a key
// typed into a full buffer is lost, except Esc, which takes the newest key's
// place. So Esc ends the show within 16 frames however the keys before it
// came: 100 typed ahead, then Esc a frame later or in the same write, or a
// key held down for two seconds (repeating 30 times a second), forty times,
// the Esc at a different moment of a frame each time. The keys that found
// room are each taken first, and none is left for the shell.
TEST(TerminalEndToEnd, EscAfterKeysTypedAheadOrHeldEndsWithin16Frames) {
    struct Try {
        std::string name;
        std::string typedAhead;  // all at once, then Esc a frame later
        std::string escWith;     // ... or Esc in the same write
        std::string held;        // a key sent 30 times a second for two seconds, then Esc
        int escDelayMillis = 0;  // after the last repeat
    };
    std::vector<Try> tries = {
        {"100 keys, then Esc a frame later", std::string(100, ' '), "", "", 0},
        {"100 keys and Esc in one write", "", std::string(100, 'k') + "\x1b", "", 0},
    };
    for (int i = 0; i < 40; ++i) {
        const bool arrow = i % 2 == 1;
        tries.push_back({std::string(arrow ? "Down" : "'a'") + " held, try " + std::to_string(i / 2 + 1), "", "", arrow ? "\x1b[B" : "a",
                         (i / 2) * 55 / 20});
    }
    struct Outcome {
        bool ended = false;
        int exitStatus = -1;
        int frames = -1;  // drawn from Esc to the end
        std::string restored = "not ended", inputLeft;
    };
    std::vector<Outcome> outcomes(tries.size());
    // Ten at a time, each with a thread that types; the runs are started
    // from this thread, as a fork while other threads run is not safe.
    constexpr std::size_t kAtOnce = 10;
    for (std::size_t first = 0; first < tries.size(); first += kAtOnce) {
        const std::size_t last = std::min(tries.size(), first + kAtOnce);
        std::vector<std::unique_ptr<PtyRun>> runs;
        PtySetup setup;
        setup.args = {"--from", "300"};
        for (std::size_t i = first; i < last; ++i) runs.push_back(std::make_unique<PtyRun>(setup));
        std::vector<std::thread> typists;
        for (std::size_t i = first; i < last; ++i) {
            typists.emplace_back([&run = *runs[i - first], &c = tries[i], &outcome = outcomes[i]] {
                using Clock = std::chrono::steady_clock;
                if (!run.waitForFrames(2)) return;
                std::string esc = "\x1b";
                if (!c.typedAhead.empty()) {
                    run.send(c.typedAhead);
                    if (!run.waitForFrames(1)) return;
                } else if (!c.escWith.empty()) {
                    esc = c.escWith;
                } else {
                    const auto start = Clock::now();
                    const auto repeat = std::chrono::microseconds(1'000'000 / 30);
                    for (int k = 0; k < 60; ++k) {
                        run.send(c.held);
                        const auto next = start + (k + 1) * repeat;
                        run.pumpUntil([next] { return Clock::now() >= next; });
                    }
                    const auto escAt = start + 59 * repeat + std::chrono::milliseconds(c.escDelayMillis);
                    run.pumpUntil([escAt] { return Clock::now() >= escAt; });
                }
                const int framesBeforeEsc = run.framesEnded();
                run.send(esc);
                outcome.ended = run.waitForExit(5);
                outcome.frames = run.framesEnded() - framesBeforeEsc;
                if (!outcome.ended) return;
                outcome.exitStatus = run.exitStatus();
                outcome.restored = testing::differenceFromRestored(run);
                outcome.inputLeft = run.inputLeft();
            });
        }
        for (std::thread& typist : typists) typist.join();
    }
    int worst = 0;
    for (std::size_t i = 0; i < tries.size(); ++i) {
        const Outcome& outcome = outcomes[i];
        const std::string& name = tries[i].name;
        EXPECT_TRUE(outcome.ended) << name << ": Esc did not end the show";
        EXPECT_EQ(outcome.exitStatus, 0) << name;
        EXPECT_LE(outcome.frames, 16) << name;
        EXPECT_GE(outcome.frames, 10) << name << ": the keys before Esc were not taken";
        EXPECT_EQ(outcome.restored, "") << name;
        EXPECT_EQ(outcome.inputLeft, "") << name;
        if (i >= 2) worst = std::max(worst, outcome.frames);
    }
    RecordProperty("WorstFramesFromEscAfterAHeldKey", worst);
    std::printf("Esc after a key held for two seconds: at most %d frames to the end in %zu tries\n", worst, tries.size() - 2);
}

// Without a terminal that shows colour there is no screen to open.
TEST(TerminalEndToEnd, NoColourTerminalIsAnIllegalFunctionCall) {
    const testing::TemporaryFolder folder("terminal");
    const std::string cast = folder / "never_shown.cast";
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

    // A terminal whose description lists no colours (Debian's vt100 and
    // xterm-mono) is refused the same way, saying how to play all the
    // same, unless COLORTERM says it has them or colours are asked for; a
    // terminal without a description here (a remote one) plays.
    const struct {
        std::vector<std::pair<std::string, std::string>> env;
        std::vector<std::string> args;
        bool refused;
    } terminals[] = {
        {{{"TERM", "vt100"}, {"COLORTERM", ""}}, {}, true},
        {{{"TERM", "xterm-mono"}, {"COLORTERM", ""}}, {}, true},
        {{{"TERM", "xterm-mono"}, {"COLORTERM", "truecolor"}}, {}, false},
        {{{"TERM", "vt100"}, {"COLORTERM", ""}}, {"--colors", "16"}, false},
        {{{"TERM", "leafshow-elsewhere"}, {"COLORTERM", ""}}, {}, false},
    };
    for (const auto& terminal : terminals) {
        PtySetup setup;
        setup.env = terminal.env;
        setup.args = terminal.args;
        setup.args.insert(setup.args.end(), {"--to", "3"});
        const std::string name = terminal.env[0].second + (terminal.env.size() > 1 ? " COLORTERM=" + terminal.env[1].second : "") +
                                 (terminal.args.empty() ? "" : " " + terminal.args[0]);
        PtyRun run(setup);
        if (terminal.refused) {
            ASSERT_TRUE(run.pumpUntil([&] { return run.errors().find("Hit any key") != std::string::npos; })) << name;
            EXPECT_NE(run.errors().find("Illegal function call"), std::string::npos) << run.errors();
            EXPECT_NE(run.errors().find("the terminal cannot show colour (TERM is '" + terminal.env[0].second +
                                        "', whose description lists none); --colors 16 plays in colour all the same\n"),
                      std::string::npos)
                << run.errors();
            run.pumpUntil([] { return false; }, 0.3);  // the key wait drops what came before it
            run.send("k");
        }
        ASSERT_TRUE(run.waitForExit()) << name;
        EXPECT_EQ(run.exitStatus(), terminal.refused ? 1 : 0) << name << ": " << run.errors();
        EXPECT_EQ(run.output().empty(), terminal.refused) << name;
        EXPECT_EQ(testing::differenceFromRestored(run), "") << name;
    }
}

// The wait for a key after a fault, in either backend, takes signals as the
// show does: each that would end the program ends it as in the show, a stop
// signal hands the terminal back until the program is continued, and the
// terminal's modes are as they were at every way out.
TEST(TerminalEndToEnd, SignalsDuringTheKeyWaitAfterAFaultActAsInTheShow) {
    for (const bool window : {false, true}) {
        const auto promptRun = [window]() {
            PtySetup setup;
            if (window) {
                setup.args = {"--window"};
                setup.env = {{"TERM", "xterm-256color"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};
            } else {
                setup.env = {{"TERM", "dumb"}};
            }
            return std::make_unique<PtyRun>(setup);
        };
        const auto waiting = [](PtyRun& run) {
            return run.pumpUntil([&] { return run.exited() || (run.modes().c_lflag & ECHO) == 0; }) && !run.exited();
        };
        const std::string where = window ? " at the window's prompt" : " at the terminal's prompt";
        auto run = promptRun();
        if (!waiting(*run) && run->errors().find("built without the window") != std::string::npos) continue;
        ASSERT_FALSE(run->exited()) << where << ": " << run->errors();
        for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
            run->signal(stop);
            ASSERT_TRUE(run->pumpUntil([&] { return run->stopped(); })) << signalName(stop) << where;
            EXPECT_EQ(testing::differenceFromRestored(*run), "") << signalName(stop) << where;
            run->signal(SIGCONT);
            ASSERT_TRUE(run->pumpUntil([&] { return !run->stopped(); })) << signalName(stop) << where;
            ASSERT_TRUE(waiting(*run)) << signalName(stop) << where;
        }
        run->send("k");
        ASSERT_TRUE(run->waitForExit()) << where;
        EXPECT_EQ(run->exitStatus(), 1) << where;
        EXPECT_EQ(testing::differenceFromRestored(*run), "") << where;

        for (const EndingSignal& signal : endingSignals()) {
            if (window && signal.number != SIGTERM && signal.number != SIGQUIT && signal.number != SIGSEGV) continue;
            auto ended = promptRun();
            ASSERT_TRUE(waiting(*ended)) << signalName(signal.number) << where << ": " << ended->errors();
            ended->signal(signal.number);
            ASSERT_TRUE(ended->waitForExit()) << signalName(signal.number) << where;
            EXPECT_NE(ended->errors().find("Hit any key to return to system"), std::string::npos) << ended->errors();
            expectEndedBy(*ended, signal, where);
        }
    }
}

TEST(TerminalEndToEnd, OptionsOfOtherBackendsAreUsageErrors) {
    const std::vector<std::vector<std::string>> bad = {
        {"--dump-screen", "-"},
        {"--keys", "-"},
        {"--font", "x.psf"},
        {"--scale", "2"},
        {"--png", "x.png"},
        {"--headless", "--narrow"},
        {"--headless", "--colors", "16"},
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

// A terminal that holds whatever comes inside a synchronized update until
// it ends, status requests too (kitty), answers those asked before a
// frame's end only if the update ends for them: it is then paced as any
// other, and shows the show at its pace (at most a frame a second
// otherwise, when it gives up waiting for the update's end).
TEST(TerminalEndToEnd, ATerminalThatHoldsUpdatesIsPacedAsAnyOther) {
    constexpr std::int64_t kFrom = 300, kShowFrames = 91;  // five seconds
    PtySetup setup;
    setup.args = {"--from", std::to_string(kFrom), "--to", std::to_string(kFrom + kShowFrames)};
    setup.holdsUpdates = true;
    PtyRun run(setup);
    ASSERT_TRUE(run.waitForExit(30));
    EXPECT_EQ(run.exitStatus(), 0) << run.errors();
    EXPECT_GE(run.framesEnded(), kShowFrames * 3 / 4);
    EXPECT_EQ(testing::differenceFromRestored(run), "");
    EXPECT_EQ(run.inputLeft(), "");
}

// A headless recording is the terminal rendering of each frame at its tick
// time; a terminal recording is exactly what the terminal was sent, less
// the questions asked of it (no one answers a recording played back).
TEST(TerminalEndToEnd, RecordingsHoldWhatTheTerminalGets) {
    const testing::TemporaryFolder folder("terminal");
    const std::string path = folder / "headless.cast";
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

    const std::string live = folder / "terminal.cast";
    PtySetup setup;
    setup.args = {"--to", "20", "--record", live};
    PtyRun run(setup);
    ASSERT_TRUE(run.waitForExit());
    ASSERT_EQ(run.exitStatus(), 0) << run.errors();
    std::string sent;
    const std::vector<Event> liveEvents = outputEvents(live, header);
    for (const Event& event : liveEvents) sent += event.data;
    std::string shown = run.output();
    // The questions, and the updates ended for them to be answered.
    const std::string pause = std::string(kSynchronizedUpdateEnd) + kStatusRequest + kSynchronizedUpdateBegin;
    for (std::size_t at; (at = shown.find(pause)) != std::string::npos;) shown.erase(at, pause.size());
    for (std::size_t at; (at = shown.find(kStatusRequest)) != std::string::npos;) shown.erase(at, sizeof kStatusRequest - 1);
    const std::string questions = questionBatch({.colours = true});
    const std::size_t asked = shown.find(questions);
    ASSERT_NE(asked, std::string::npos) << "the terminal was never asked what it draws";
    shown.erase(asked, questions.size());
    EXPECT_EQ(sent, shown);
    EXPECT_NE(shown, run.output()) << "the terminal was never asked";
    EXPECT_EQ(sent.find(kStatusRequest), std::string::npos);
    EXPECT_EQ(liveEvents.size(), 21u);
    EXPECT_NE(header.find("\"timestamp\": "), std::string::npos);
}

// A recording into a pipe whose reader goes away fails its writes: the show
// goes on, and ends with the terminal as it was and the failure reported.
TEST(TerminalEndToEnd, RecordingIntoAClosedPipeIsReportedNotFatal) {
    const testing::TemporaryFolder folder("terminal");
    const std::string fifo = folder / "record.fifo";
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
}

// A recording into a pipe whose reader stops reading never holds up the
// show: frames go on, Esc ends it at once with the terminal as it was, and
// what the reader never took is reported as the recording's loss.
TEST(TerminalEndToEnd, RecordingIntoAStalledPipeNeverHoldsUpTheShow) {
    const testing::TemporaryFolder folder("terminal");
    const std::string fifo = folder / "stalled.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader opens the pipe, makes it as small as a pipe can be, and
    // then never reads.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // gone with the test, however it ends
        const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        fcntl(fd, F_SETPIPE_SZ, 4096);
        [[maybe_unused]] const ssize_t n = write(ready[1], "r", 1);
        for (;;) pause();
    }
    struct ReaderEnd {
        pid_t pid;
        ~ReaderEnd() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } readerEnd{reader};
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);

    PtySetup setup;
    setup.args = {"--from", "100", "--record", fifo};
    PtyRun run(setup);
    ASSERT_TRUE(run.waitForFrames(20, 5)) << "the show waited on its recording";
    const int framesBeforeEsc = run.framesEnded();
    const auto escSent = std::chrono::steady_clock::now();
    run.send("\x1b");
    ASSERT_TRUE(run.waitForExit(5));
    const double secondsToExit = std::chrono::duration<double>(std::chrono::steady_clock::now() - escSent).count();
    EXPECT_LE(run.framesEnded() - framesBeforeEsc, 1 + 2);  // the escape wait, then a frame or two
    EXPECT_LT(secondsToExit, 2.5);                          // the reader gets a second to catch up, no more
    EXPECT_EQ(run.exitStatus(), 1) << run.errors();
    EXPECT_NE(run.errors().find("could not write the recording to '" + fifo + "': its reader did not take the last"), std::string::npos)
        << run.errors();
    EXPECT_EQ(testing::differenceFromRestored(run), "");
}

// The terminal going away is a hang-up however it is seen: its other side
// closed with no SIGHUP (the parent ignores it, so none comes), with one
// too, or with one the program has blocked; the keys from the terminal, from the terminal itself with standard
// input closed, or from a file, when only the writes find it gone; in the
// show or at the key wait after a fault. Each ends as SIGHUP does, 129, and
// the recording ends with the event that puts its player's terminal back.
TEST(TerminalEndToEnd, TheTerminalGoingAwayIsAHangUpHoweverItIsSeen) {
    const struct {
        const char* name;
        std::optional<std::string> inputPath;
        bool alsoSignal;
        bool blocked;
        bool atFaultPrompt;
    } cases[] = {
        {"closed", std::nullopt, false, false, false},
        {"closed, and SIGHUP", std::nullopt, true, false, false},
        {"closed, and SIGHUP blocked", std::nullopt, true, true, false},
        {"closed, standard input closed", "", false, false, false},
        {"closed, keys from /dev/zero", "/dev/zero", false, false, false},
        {"closed at the key wait after a fault", std::nullopt, false, false, true},
        {"closed at the key wait after a fault, standard input closed", "", false, false, true},
    };
    for (const auto& c : cases) {
        const testing::TemporaryFolder folder("terminal");
        const std::string cast = folder / "hangup.cast";
        PtySetup setup;
        setup.args = {"--from", "100", "--record", cast};
        setup.inputPath = c.inputPath;
        setup.hangUpBlocked = c.blocked;
        if (c.atFaultPrompt) setup.env = {{"TERM", "dumb"}};
        PtyRun run(setup);
        if (c.atFaultPrompt) {
            ASSERT_TRUE(run.pumpUntil([&] { return run.errors().find("Hit any key") != std::string::npos; })) << c.name;
            run.pumpUntil([] { return false; }, 0.2);
        } else {
            ASSERT_TRUE(run.waitForFrames(3)) << c.name << ": " << run.errors();
        }
        run.hangUp();
        if (c.alsoSignal) run.signal(SIGHUP);
        ASSERT_TRUE(run.waitForExit(5)) << c.name;
        EXPECT_EQ(run.exitStatus(), 128 + SIGHUP) << c.name << ": " << run.errors();
        EXPECT_EQ(run.killedBy(), 0) << c.name;
        if (c.atFaultPrompt) continue;

        std::string header;
        const std::vector<Event> events = outputEvents(cast, header);
        ASSERT_GE(events.size(), 2u) << c.name;
        testing::VtermScreen player(80, 25);
        for (std::size_t i = 0; i + 1 < events.size(); ++i) player.feed(events[i].data);
        EXPECT_TRUE(player.altScreen()) << c.name << ": the show was over before the last event";
        player.feed(events.back().data);
        EXPECT_FALSE(player.altScreen()) << c.name;
        EXPECT_TRUE(player.cursorVisible()) << c.name;
        EXPECT_TRUE(player.penIsDefault()) << c.name;
    }
}

}  // namespace
}  // namespace leafshow
