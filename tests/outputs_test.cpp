// Every output as a user meets it when something goes wrong: it is complete
// or absent, a file already there is never destroyed, and no temporary file
// is left beside it. The terminal's recording and the window's screenshot
// keep what was shown when a signal ends the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "tests/files.h"
#include "tests/headless_frames.h"
#include "tests/pictures.h"
#include "tests/process.h"
#ifdef LEAFSHOW_TEST_TERMINAL
#include "tests/pty_run.h"
#endif
#ifdef LEAFSHOW_TEST_WINDOW
#include "tests/virtual_display.h"
#endif

namespace leafshow {
namespace {

using namespace leafshow::testing;

void writeFile(const std::string& path, const std::string& bytes, mode_t mode) {
    std::ofstream(path, std::ios::binary) << bytes;
    chmod(path.c_str(), mode);
}

std::optional<mode_t> permissions(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return std::nullopt;
    return status.st_mode & 07777;
}

// A temporary file of a run in progress: one whose name starts with a dot.
bool holdsHiddenFile(const TemporaryFolder& folder) {
    const auto names = folder.entries();
    return std::any_of(names.begin(), names.end(), [](const std::string& name) { return name[0] == '.'; });
}

// New files get 0666 less this.
constexpr mode_t kUmask = 027;

// A disk as good as full: a file size limit too small for any output, but
// enough for the program's messages, with SIGXFSZ ignored so that writes
// past it fail with EFBIG.
void limitFileSize(std::vector<ResourceLimit>& limits, std::vector<int>& ignoredSignals) {
    constexpr rlim_t kFullDiskBytes = 1024;
    limits.push_back({RLIMIT_FSIZE, kFullDiskBytes});
    ignoredSignals.push_back(SIGXFSZ);
}

struct RunConditions {
    bool fullDisk = false;      // see limitFileSize
    bool unprivileged = false;  // run as a user whom permissions bind (nobody, when the test is root)
    bool standardOutputClosed = false;
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;  // no value unsets it
    int signal = SIGTERM;                                                         // what signalWhen sends
    bool signalIgnored = false;  // ignored when the program starts, as nohup does to SIGHUP
};

// Runs the program with no standard input, under umask kUmask, its
// standard output and error going to files. With signalWhen, sends the
// conditions' signal once it holds. One still running after a minute is
// killed: a run that should have ended at once did not.
ChildResult runLeafshow(const std::vector<std::string>& args, const RunConditions& conditions,
                        const std::function<bool()>& signalWhen = {}) {
    const TemporaryFolder scratch("outputs_streams");
    ChildSetup setup;
    setup.program = leafshowBinary();
    setup.args = args;
    setup.environment = conditions.environment;
    setup.input = Stream::null();
    setup.output = conditions.standardOutputClosed ? Stream::closed() : Stream::file(scratch / "out");
    setup.error = Stream::file(scratch / "err");
    setup.umask = kUmask;
    if (conditions.signalIgnored) setup.ignoredSignals.push_back(conditions.signal);
    if (conditions.fullDisk) limitFileSize(setup.limits, setup.ignoredSignals);
    setup.unprivileged = conditions.unprivileged;
    ChildResult result = runChild(setup, {signalWhen, conditions.signal, std::chrono::seconds(60)});
    result.out = readFile(scratch / "out");
    result.err += readFile(scratch / "err");
    return result;
}

bool startsWith(const std::string& bytes, const std::string& start) { return bytes.rfind(start, 0) == 0; }
bool endsWith(const std::string& bytes, const std::string& end) {
    return bytes.size() >= end.size() && bytes.compare(bytes.size() - end.size(), end.size(), end) == 0;
}

// Every line of an asciicast recording is whole: the header, then events.
bool wholeRecording(const std::string& bytes) {
    if (!startsWith(bytes, "{\"version\": 2") || !endsWith(bytes, "\n")) return false;
    std::stringstream lines(bytes);
    std::string line;
    std::getline(lines, line);
    if (!endsWith(line, "}")) return false;
    while (std::getline(lines, line)) {
        if (!startsWith(line, "[") || !endsWith(line, "\"]")) return false;
    }
    return true;
}

// A recording that ends as a terminal is handed back: the restore event last.
bool completeRecording(const std::string& bytes) {
    const std::size_t lastLine = bytes.rfind('\n', bytes.size() - 2);
    return wholeRecording(bytes) && lastLine != std::string::npos && bytes.find("?1049l", lastLine) != std::string::npos;
}

bool completePng(const std::string& bytes) { return startsWith(bytes, "\x89PNG\r\n\x1a\n") && endsWith(bytes, "IEND\xae\x42\x60\x82"); }

// What each kind of output holds when it is complete, after a headless run
// that ends with frame 3 (or, for the terminal and the window, any run).
struct OutputKind {
    const char* option;
    const char* fileName;
    std::function<bool(const std::string&)> complete;
};

const OutputKind kPng{"--png", "out.png", completePng};
const OutputKind kGif{"--gif", "out.gif", [](const std::string& bytes) { return startsWith(bytes, "GIF89a") && endsWith(bytes, ";"); }};
const OutputKind kY4m{"--y4m", "out.y4m", [](const std::string& bytes) {
                          // 640x400 at 4:2:0: "FRAME\n" and one and a half bytes a pixel, three times.
                          const std::size_t header = bytes.find('\n') + 1;
                          return startsWith(bytes, "YUV4MPEG2 W640 H400 ") && bytes.size() == header + 3 * (6 + 640 * 400 * 3 / 2);
                      }};
const OutputKind kDump{"--dump-screen", "out.dump", [](const std::string& bytes) {
                           const DisplayMemory frame = headlessFrames(3, 3).back();
                           return bytes == std::string(frame.begin(), frame.end());
                       }};
const OutputKind kHeadlessRecord{"--record", "out.cast", completeRecording};
const OutputKind kTerminalRecord{"--record", "live.cast", completeRecording};
const OutputKind kScreenshot{"--screenshot", "shot.png", completePng};

enum class Failure { None, UnwritableFolder, AnotherOutputCannotOpen, KeysMissing, Fault, Signal, FullDisk };

std::string failureName(Failure failure) {
    switch (failure) {
    case Failure::None: return "nothing goes wrong";
    case Failure::UnwritableFolder: return "an unwritable folder and file";
    case Failure::AnotherOutputCannotOpen: return "another output cannot open";
    case Failure::KeysMissing: return "the keys file is missing";
    case Failure::Fault: return "a fault";
    case Failure::Signal: return "a signal mid-run";
    case Failure::FullDisk: return "a full disk";
    }
    return "?";
}

enum class Left {
    AsItWas,     // an existing file keeps its bytes and mode; a missing one is not created
    Complete,    // the file is a complete output, with an existing file's mode or a new file's
    WholeLines,  // a recording cut short at the end of an event, readable
};

struct Expected {
    Failure failure;
    int exitStatus;
    Left left;
};

// The table: for each host, each way a run can go and what it must leave.
// Headless outputs are put in place only when complete; the terminal's
// recording is written in place and keeps what was sent when a signal ends
// the show; the window's screenshot is saved when a signal ends it.
const Expected kHeadlessExpected[] = {
    {Failure::None, 0, Left::Complete},
    {Failure::UnwritableFolder, 2, Left::AsItWas},
    {Failure::AnotherOutputCannotOpen, 2, Left::AsItWas},
    {Failure::KeysMissing, 2, Left::AsItWas},
    {Failure::Signal, 128 + SIGTERM, Left::AsItWas},
    {Failure::FullDisk, 1, Left::AsItWas},
};
[[maybe_unused]] const Expected kTerminalExpected[] = {
    {Failure::None, 0, Left::Complete},
    {Failure::UnwritableFolder, 2, Left::AsItWas},
    {Failure::Fault, 1, Left::AsItWas},
    {Failure::Signal, 128 + SIGTERM, Left::Complete},
    // The file size limit's signal ends the show (caught, so the terminal is
    // put back); the recording ends with its last whole event.
    {Failure::FullDisk, 128 + SIGXFSZ, Left::WholeLines},
};
[[maybe_unused]] const Expected kWindowExpected[] = {
    {Failure::None, 0, Left::Complete},    {Failure::UnwritableFolder, 2, Left::AsItWas},
    {Failure::Fault, 1, Left::AsItWas},    {Failure::Signal, 128 + SIGTERM, Left::Complete},
    {Failure::FullDisk, 1, Left::AsItWas},
};

constexpr char kSeededBytes[] = "what was here before\n";
constexpr mode_t kSeededMode = 0604;

// One case of the table: the target made (or not), the folder made
// unwritable when the failure is that, the run, and then what is left.
struct Case {
    const OutputKind& kind;
    Expected expected;
    bool targetExists;

    std::string what() const {
        return std::string(kind.option) + ", " + (targetExists ? "target exists" : "no target") + ", " + failureName(expected.failure);
    }
};

// Seeds the folder; an unwritable folder holds a file its user cannot write
// either (as root, the run is made another user's, whom permissions bind).
void prepare(const Case& c, const TemporaryFolder& folder) {
    const std::string target = folder / c.kind.fileName;
    if (c.targetExists) writeFile(target, kSeededBytes, c.expected.failure == Failure::UnwritableFolder ? 0444 : kSeededMode);
    if (c.expected.failure == Failure::UnwritableFolder && geteuid() != 0) chmod(folder.path().c_str(), 0555);
}

void expectLeft(const Case& c, const TemporaryFolder& folder, int exitStatus, const std::string& err) {
    const std::string what = c.what();
    const std::string target = folder / c.kind.fileName;
    EXPECT_EQ(exitStatus, c.expected.exitStatus) << what << ": " << err;
    const bool there = c.targetExists || c.expected.left != Left::AsItWas;
    EXPECT_EQ(folder.entries(), there ? std::vector<std::string>{c.kind.fileName} : std::vector<std::string>{}) << what;
    if (!there) return;
    const std::string bytes = readFile(target);
    const mode_t seededMode = c.expected.failure == Failure::UnwritableFolder ? 0444 : kSeededMode;
    switch (c.expected.left) {
    case Left::AsItWas:
        // Not EXPECT_EQ: the difference from a video would be printed whole.
        EXPECT_TRUE(bytes == kSeededBytes) << what << ": " << bytes.size() << " bytes";
        EXPECT_EQ(permissions(target), seededMode) << what;
        return;
    case Left::Complete: EXPECT_TRUE(c.kind.complete(bytes)) << what << ": " << bytes.size() << " bytes"; break;
    case Left::WholeLines: EXPECT_TRUE(wholeRecording(bytes)) << what << ": " << bytes.size() << " bytes"; break;
    }
    EXPECT_EQ(permissions(target), c.targetExists ? seededMode : 0666 & ~kUmask) << what;
}

template <typename Run>
void forEveryCase(std::span<const OutputKind* const> kinds, std::span<const Expected> table, Run run) {
    for (const OutputKind* kind : kinds) {
        for (const Expected& expected : table) {
            for (const bool targetExists : {true, false}) {
                const Case c{*kind, expected, targetExists};
                TemporaryFolder folder("outputs");
                ASSERT_FALSE(folder.path().empty());
                prepare(c, folder);
                run(c, folder);
            }
        }
    }
}

TEST(Outputs, HeadlessOutputsAreCompleteOrLeaveEverythingAsItWas) {
    const OutputKind* const kinds[] = {&kPng, &kGif, &kY4m, &kDump, &kHeadlessRecord};
    forEveryCase(kinds, kHeadlessExpected, [](const Case& c, const TemporaryFolder& folder) {
        const Failure failure = c.expected.failure;
        std::vector<std::string> args = {"--headless", "--to", failure == Failure::Signal ? "200000" : "3", c.kind.option,
                                         folder / c.kind.fileName};
        if (failure == Failure::AnotherOutputCannotOpen) {
            args.insert(args.end(), {&c.kind == &kGif ? "--png" : "--gif", "/nonexistent-folder/other"});
        }
        if (failure == Failure::KeysMissing) args.insert(args.end(), {"--keys", "/nonexistent-folder/keys"});
        // Keys read every frame keep a run that only writes its last frame
        // from skipping to it: the signal finds it under way.
        if (failure == Failure::Signal) args.insert(args.end(), {"--keys", "/dev/zero"});
        RunConditions setup;
        setup.unprivileged = failure == Failure::UnwritableFolder;
        setup.fullDisk = failure == Failure::FullDisk;
        std::function<bool()> signalWhen;
        // Once the output's temporary file is there; a program that writes
        // none gets the signal all the same.
        const auto start = std::chrono::steady_clock::now();
        if (failure == Failure::Signal) {
            signalWhen = [&folder, start] {
                return holdsHiddenFile(folder) || std::chrono::steady_clock::now() - start > std::chrono::seconds(2);
            };
        }
        const ChildResult result = runLeafshow(args, setup, signalWhen);
        expectLeft(c, folder, result.exitStatus, result.err);
    });
}

#ifdef LEAFSHOW_TEST_TERMINAL
TEST(Outputs, TerminalRecordingKeepsWhatWasShown) {
    const OutputKind* const kinds[] = {&kTerminalRecord};
    forEveryCase(kinds, kTerminalExpected, [](const Case& c, const TemporaryFolder& folder) {
        const Failure failure = c.expected.failure;
        const std::string target = folder / c.kind.fileName;
        if (failure == Failure::UnwritableFolder || failure == Failure::Fault) {
            // Without a terminal: standard output is not one, which is the fault.
            RunConditions setup;
            setup.unprivileged = failure == Failure::UnwritableFolder;
            const ChildResult result = runLeafshow({"--record", target}, setup);
            expectLeft(c, folder, result.exitStatus, result.err);
            return;
        }
        PtySetup setup;
        setup.args = {failure == Failure::Signal ? "--from" : "--to", failure == Failure::Signal ? "100" : "3", "--record", target};
        setup.umask = kUmask;
        if (failure == Failure::FullDisk) limitFileSize(setup.limits, setup.ignoredSignals);
        PtyRun run(setup);
        if (failure == Failure::Signal) {
            ASSERT_TRUE(run.waitForFrames(3)) << c.what();
            run.signal(SIGTERM);
        }
        ASSERT_TRUE(run.waitForExit()) << c.what();
        expectLeft(c, folder, run.exitStatus(), run.errors());
    });
}
#endif

#ifdef LEAFSHOW_TEST_WINDOW
TEST(Outputs, WindowScreenshotIsCompleteOrLeavesTheFileAsItWas) {
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const OutputKind* const kinds[] = {&kScreenshot};
    forEveryCase(kinds, kWindowExpected, [&display](const Case& c, const TemporaryFolder& folder) {
        const Failure failure = c.expected.failure;
        RunConditions setup;
        // As in the window's own tests: no LeakSanitizer for the OpenGL driver's allocations.
        setup.environment = {{"LSAN_OPTIONS", "detect_leaks=0"},
                             {"WAYLAND_DISPLAY", std::nullopt},
                             {"SDL_VIDEODRIVER", std::nullopt},
                             {"DISPLAY", failure == Failure::Fault ? std::nullopt : std::optional(display.name())}};
        setup.unprivileged = failure == Failure::UnwritableFolder;
        setup.fullDisk = failure == Failure::FullDisk;
        std::vector<std::string> args = {"--window", "--scale", "1", "--screenshot", folder / c.kind.fileName};
        std::function<bool()> signalWhen;
        if (failure == Failure::Signal) {
            // Long enough for the window to show frames, even under the sanitizers.
            const auto start = std::chrono::steady_clock::now();
            signalWhen = [start] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(4); };
        } else {
            args.insert(args.end(), {"--to", "3"});
        }
        const ChildResult result = runLeafshow(args, setup, signalWhen);
        expectLeft(c, folder, result.exitStatus, result.err);
    });
}
#endif

// Every signal that asks the program to end ends a headless run in order,
// with nothing left behind; one ignored when the program started (nohup)
// stays ignored, and the run goes on to write its output.
TEST(Outputs, SignalsEndAHeadlessRunInOrderUnlessIgnored) {
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM, SIGXCPU, SIGRTMIN}) {
        for (const bool ignored : {false, true}) {
            TemporaryFolder folder("outputs");
            RunConditions setup;
            setup.signal = signal;
            setup.signalIgnored = ignored;
            const std::string what = std::string(sigabbrev_np(signal) ? sigabbrev_np(signal) : "RT") + (ignored ? ", ignored" : "");
            const ChildResult result = runLeafshow({"--headless", "--to", "50000", "--keys", "/dev/zero", "--png", folder / "out.png"},
                                                   setup, [&folder] { return holdsHiddenFile(folder); });
            EXPECT_EQ(result.exitStatus, ignored ? 0 : 128 + signal) << what << ": " << result.err;
            EXPECT_EQ(folder.entries(), ignored ? std::vector<std::string>{"out.png"} : std::vector<std::string>{}) << what;
            if (ignored) {
                EXPECT_TRUE(completePng(readFile(folder / "out.png"))) << what;
            }
        }
    }
}

// Two outputs that are one file, or an output that is an input, however they
// are spelled: refused before anything is written.
TEST(Outputs, OneFileNamedTwiceIsRefused) {
    TemporaryFolder folder("outputs");
    const std::string same = folder / "same", keys = folder / "keys", font = folder / "font.psf.gz";
    writeFile(keys, "ab", 0644);
    writeFile(font, readFile("/usr/share/consolefonts/Uni2-VGA8.psf.gz"), 0644);
    ASSERT_EQ(symlink("keys", (folder / "keys-link").c_str()), 0);
    ASSERT_EQ(link(keys.c_str(), (folder / "keys-hard-link").c_str()), 0);
    const struct {
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {{"--png", same, "--gif", same}, "--png and --gif name the same file '" + same + "'"},
        {{"--png", same, "--y4m", folder.path() + "/./same"}, "are the same file"},
        {{"--record", keys, "--dump-screen", folder / "keys-link"}, "are the same file"},
        {{"--keys", keys, "--dump-screen", keys}, "--dump-screen would write over the --keys file '" + keys + "'"},
        {{"--keys", keys, "--gif", folder / "keys-hard-link"}, "would write over the --keys file"},
        {{"--png", font, "--font", font}, "--png would write over the --font file '" + font + "'"},
    };
    const std::vector<std::string> before = folder.entries();
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--headless", "--to", "3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ChildResult result = runLeafshow(args, {});
        EXPECT_EQ(result.exitStatus, 2) << c.problem;
        EXPECT_TRUE(startsWith(result.err, "leafshow: ")) << result.err;
        EXPECT_NE(result.err.find(c.problem), std::string::npos) << result.err;
        EXPECT_EQ(folder.entries(), before) << c.problem;
        EXPECT_EQ(readFile(keys), "ab");
    }
#ifdef LEAFSHOW_TEST_WINDOW
    // The window's screenshot and its font, refused before any window opens.
    const ChildResult window = runLeafshow({"--window", "--font", font, "--screenshot", font}, {});
    EXPECT_EQ(window.exitStatus, 2) << window.err;
    EXPECT_NE(window.err.find("--screenshot would write over the --font file"), std::string::npos) << window.err;
    EXPECT_EQ(readFile(font), readFile("/usr/share/consolefonts/Uni2-VGA8.psf.gz"));
#endif
}

// A write that fails ends the run there, with the reason: these runs would
// otherwise go on for days.
TEST(Outputs, FailedWriteEndsTheRunAtOnce) {
    for (const char* option : {"--y4m", "--gif", "--record"}) {
        const ChildResult result = runLeafshow({"--headless", "--to", "2147483647", option, "/dev/full"}, {});
        EXPECT_EQ(result.exitStatus, 1) << option;
        EXPECT_EQ(result.err, "leafshow: could not write '/dev/full': No space left on device\n") << option;
    }
}

// --help and --version that cannot be written say so and fail, as GNU
// programs do.
TEST(Outputs, AnswersThatCannotBeWrittenFail) {
    for (const char* option : {"--help", "--version"}) {
        RunConditions closed;
        closed.standardOutputClosed = true;
        const ChildResult toClosed = runLeafshow({option}, closed);
        EXPECT_EQ(toClosed.exitStatus, 1) << option;
        EXPECT_EQ(toClosed.err, "leafshow: could not write to standard output: Bad file descriptor\n") << option;
        const auto toFull = runProcess("/bin/sh", {"-c", "\"$0\" \"$1\" >/dev/full", leafshowBinary(), option});
        EXPECT_EQ(toFull.exitStatus, 1) << option;
        EXPECT_EQ(toFull.err, "leafshow: could not write to standard output: No space left on device\n") << option;
    }
}

// Names that lead elsewhere: a symbolic link stays one, and the file it
// leads to (existing or not) gets the output; a pipe or a device is written
// as it is.
TEST(Outputs, NamesThatLeadElsewhere) {
    TemporaryFolder folder("outputs");
    writeFile(folder / "real.dump", kSeededBytes, kSeededMode);
    ASSERT_EQ(symlink("real.dump", (folder / "link.dump").c_str()), 0);
    ASSERT_EQ(symlink("new.dump", (folder / "dangling.dump").c_str()), 0);
    const std::string frame3 = [] {
        const DisplayMemory frame = headlessFrames(3, 3).back();
        return std::string(frame.begin(), frame.end());
    }();
    for (const char* name : {"link.dump", "dangling.dump"}) {
        const ChildResult result = runLeafshow({"--headless", "--to", "3", "--dump-screen", folder / name}, {});
        EXPECT_EQ(result.exitStatus, 0) << name << ": " << result.err;
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"dangling.dump", "link.dump", "new.dump", "real.dump"}));
    EXPECT_EQ(readFile(folder / "real.dump"), frame3);
    EXPECT_EQ(permissions(folder / "real.dump"), kSeededMode);
    EXPECT_EQ(readFile(folder / "new.dump"), frame3);
    EXPECT_EQ(permissions(folder / "new.dump"), 0666 & ~kUmask);

    const auto toPipe = runProcess(leafshowBinary(), {"--headless", "--to", "3", "--dump-screen", "/dev/stdout"});
    EXPECT_EQ(toPipe.exitStatus, 0) << toPipe.err;
    EXPECT_EQ(toPipe.out, frame3);
    const auto toNull = runProcess(leafshowBinary(), {"--headless", "--to", "3", "--png", "/dev/null", "--gif", "/dev/null"});
    EXPECT_EQ(toNull.exitStatus, 0) << toNull.err;
}

}  // namespace
}  // namespace leafshow
