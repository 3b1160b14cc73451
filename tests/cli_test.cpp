// The headless player as a user runs it: options, keys, the screen dump and
// the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/options.h"
#include "content/content_stream.h"
#include "core/tick_clock.h"
#include "engine/frame_loop.h"
#include "platform/headless/headless.h"
#include "tests/files.h"
#include "tests/process.h"

namespace leafshow {
namespace {

using testing::leafshowBinary;
using testing::readFile;
using testing::runProcess;
using testing::TemporaryFolder;

std::string screenAfterFrame(std::int64_t frame, std::int64_t from = 1) {
    HeadlessPlatform platform;
    play(platform, builtinContentRecords(), {from, frame});
    const DisplayMemory& memory = platform.screen().memory();
    return std::string(memory.begin(), memory.end());
}

TEST(Cli, DumpsTheScreenOfTheLastFrame) {
    const auto result = runProcess(leafshowBinary(), {"--headless", "--to", "40", "--dump-screen", "-"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out.size(), 2000u);
    EXPECT_EQ(result.out, screenAfterFrame(40));

    const TemporaryFolder folder("cli");
    const std::string path = folder / "dump.bin";
    const auto seek = runProcess(leafshowBinary(), {"--headless", "--from=8700", "--to=8707", "--dump-screen=" + path});
    EXPECT_EQ(seek.exitStatus, 0) << seek.err;
    EXPECT_EQ(readFile(path), screenAfterFrame(8707));
}

// One key byte per frame; Esc or the end of the input ends the program.
TEST(Cli, KeysComeOnePerFrame) {
    const TemporaryFolder folder("cli");
    const std::string path = folder / "keys.bin";
    {
        std::ofstream keys(path, std::ios::binary);
        keys << "ab\x1b"
             << "never read";
    }
    const auto fromFile = runProcess(leafshowBinary(), {"--headless", "--keys", path, "--dump-screen", "-"});
    EXPECT_EQ(fromFile.exitStatus, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, screenAfterFrame(3));

    const auto fromStdin = runProcess(leafshowBinary(), {"--headless", "--keys=-", "--dump-screen=-"}, "\x03q");
    EXPECT_EQ(fromStdin.exitStatus, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, screenAfterFrame(3));
}

// What the system refuses, an input or an output, is said in the system's
// words on one line, exit status 1: the command line is sound, so no hint
// to read the help. So is a font file that holds no font. A keys file that
// fails when read (a folder) is no end of the keys but a failed run.
// Nothing is written either way.
TEST(Cli, WhatTheSystemRefusesIsNoBadCommandLine) {
    const TemporaryFolder folder("cli");
    const std::string notAFont = folder / "not-a-font.psf";
    std::ofstream(notAFont) << "just text";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--keys", "/nonexistent-dir/keys.bin"}, "cannot read the keys file '/nonexistent-dir/keys.bin': No such file or directory"},
        {{"--keys", folder.path()}, "cannot read the keys file '" + folder.path() + "': Is a directory"},
        {{"--font", "/nonexistent-dir/font.psf", "--png", folder / "x.png"},
         "cannot read the font '/nonexistent-dir/font.psf': No such file or directory"},
        {{"--font", folder.path(), "--png", folder / "x.png"}, "cannot read the font '" + folder.path() + "': Is a directory"},
        {{"--font", notAFont, "--png", folder / "x.png"}, "cannot read the font '" + notAFont + "': bad magic: not a PSF font"},
        {{"--png", "/nonexistent-dir/x.png"}, "cannot write '/nonexistent-dir/x.png': No such file or directory"},
        // What the user typed is quoted: one line still, nothing raw for the terminal.
        {{"--png", "/nonexistent-dir/\x1b]0;title\x07.png"},
         "cannot write '/nonexistent-dir/'$'\\033'']0;title'$'\\a''.png': No such file or directory"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--headless", "--to", "3", "--dump-screen", "-"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = runProcess(leafshowBinary(), args);
        EXPECT_EQ(result.exitStatus, 1) << c.message << ": " << result.err;
        EXPECT_EQ(result.err, "leafshow: " + c.message + "\n");
        EXPECT_TRUE(result.out.empty()) << c.message << ": " << result.out.size() << " bytes written";
    }
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"not-a-font.psf"});
}

TEST(Cli, BadCommandLinesRunNothing) {
    const TemporaryFolder folder("cli");
    const std::string dump = folder / "never.bin";
    const std::vector<std::vector<std::string>> bad = {
        {"--headless", "--to", "0", "--dump-screen", dump},
        {"--headless", "--from", "5", "--to", "4", "--dump-screen", dump},
        {"--headless", "--frobnicate", "--dump-screen", dump},
        {"--headless", "--to"},
        // What the user typed is quoted: still two lines, nothing raw for the terminal.
        {"--headless", "--bogus\x1b[31m"},
        {"--headless", "--to", "5\n"},
    };
    for (const auto& args : bad) {
        const auto result = runProcess(leafshowBinary(), args);
        EXPECT_EQ(result.exitStatus, 2) << args[1];
        EXPECT_TRUE(result.out.empty());
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
        EXPECT_EQ(std::count_if(result.err.begin(), result.err.end(), [](unsigned char c) { return c < 0x20 && c != '\n'; }), 0)
            << result.err;
        EXPECT_NE(result.err.find("--help"), std::string::npos) << result.err;
    }
    EXPECT_FALSE(std::ifstream(dump).good());
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

// Where each option applies, written out as a user would expect it rather
// than read from the program's own table. In each host's column, "" means
// accepted; otherwise the start of the one-line error after "leafshow: ".
struct OptionCase {
    std::string option;
    std::string value;  // "" for a flag; kOutput: a file the option would write
    std::string terminal, headless, window;
    // What the option needs next to it with --headless, where it is refused alone.
    std::vector<std::string> headlessCompanion = {};
};

const std::string kOutput = "(output)";
const std::string kFont = "/usr/share/consolefonts/Uni2-VGA16.psf.gz";

std::vector<OptionCase> optionCases(const TemporaryFolder& folder, const std::string& keys) {
    const auto refused = [](const std::string& option, const std::string& host) { return option + " does not apply to " + host; };
    const std::string terminal = "the terminal", headless = "--headless", window = "--window";
    const std::vector<std::string> record = {"--record", folder / "companion.cast"};
    const std::vector<std::string> png = {"--png", folder / "companion.png"};
    return {
        {"--headless", "", "", "--headless can be given only once", "--headless cannot be used with --window"},
        {"--window", "", "", "--window cannot be used with --headless", "--window can be given only once"},
        {"--from", "1", "", "", ""},
        {"--to", "2", "", "", ""},
        {"--keys", keys, refused("--keys", terminal), "", refused("--keys", window)},
        {"--dump-screen", kOutput, refused("--dump-screen", terminal), "", refused("--dump-screen", window)},
        {"--png", kOutput, refused("--png", terminal), "", refused("--png", window)},
        {"--gif", kOutput, refused("--gif", terminal), "", refused("--gif", window)},
        {"--y4m", kOutput, refused("--y4m", terminal), "", refused("--y4m", window)},
        {"--record", kOutput, "", "", refused("--record", window)},
        {"--record", "-", "--record - does not apply to the terminal", "", refused("--record", window)},
        {"--narrow", "", "", refused("--narrow", headless) + " without --record", refused("--narrow", window), record},
        {"--wide", "", "", refused("--wide", headless) + " without --record", refused("--wide", window), record},
        {"--colors", "16", "", refused("--colors", headless) + " without --record", refused("--colors", window), record},
        {"--colours", "256", "", refused("--colours", headless) + " without --record", refused("--colours", window), record},
        {"--draw", "auto", "", refused("--draw", headless), refused("--draw", window)},
        {"--screensaver", "", "", refused("--screensaver", headless), ""},
        {"--font", kFont, refused("--font", terminal), refused("--font", headless) + " without --png, --gif or --y4m", "", png},
        {"--square", "", "", refused("--square", headless) + " without --png, --gif or --y4m", "", png},
        {"--scale", "3", refused("--scale", terminal), refused("--scale", headless) + " without --png, --gif or --y4m", "", png},
        {"--screenshot", kOutput, refused("--screenshot", terminal), refused("--screenshot", headless), ""},
        {"--window-id", "0x400007", refused("--window-id", terminal), refused("--window-id", headless), ""},
        {"--message", "", "", "", ""},
        {"--help", "", "", "", ""},
        {"-h", "", "", "", ""},
        {"--version", "", "", "", ""},
        {"-V", "", "", "", ""},
    };
}

// Every option against every host: accepted (a headless run really runs and
// writes what it was asked to; a terminal or window run is checked as parsed,
// since playing it would need a terminal or a display), or refused with exit
// status 2, one line naming the option and the clash, the hint, and nothing
// written: a file the option names is not created, and an existing one keeps
// its bytes. Each option given twice is refused the same way.
TEST(Cli, EveryOptionAgainstEveryHost) {
    const TemporaryFolder folder("cli");
    const std::string keys = folder / "keys.bin";
    std::ofstream(keys, std::ios::binary) << "ab";
    const std::vector<OptionCase> cases = optionCases(folder, keys);
    for (const OptionRow& row : optionTable()) {
        const bool covered = std::any_of(cases.begin(), cases.end(), [&](const OptionCase& c) { return c.option == row.name; });
        EXPECT_TRUE(covered) << row.name << " has no case";
    }

    const std::string output = folder / "output", again = folder / "output_again";
    const auto given = [&](const OptionCase& c, const std::string& path) {
        std::vector<std::string> args = {c.option};
        if (!c.value.empty()) args.push_back(c.value == kOutput ? path : c.value);
        return args;
    };
    std::string hintLine = kUsageHint;
    hintLine += '\n';
    const auto expectRefused = [&](const std::vector<std::string>& args, const std::string& clash, const std::string& what) {
        for (const bool fileThere : {false, true}) {
            std::remove(output.c_str());
            std::remove(again.c_str());
            if (fileThere) std::ofstream(output, std::ios::binary) << "kept";
            const auto result = runProcess(leafshowBinary(), args);
            EXPECT_EQ(result.exitStatus, 2) << what;
            EXPECT_EQ(result.out, "") << what;
            EXPECT_EQ(result.err.rfind("leafshow: " + clash, 0), 0u) << what << ": " << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << what << ": " << result.err;
            EXPECT_EQ(result.err.substr(result.err.find('\n') + 1), hintLine) << what;
            EXPECT_EQ(exists(output) ? readFile(output) : "(none)", fileThere ? "kept" : "(none)") << what;
            EXPECT_FALSE(exists(again)) << what;
        }
    };
    const auto expectAccepted = [&](const std::vector<std::string>& args, const OptionCase& c, const std::string& what) {
        const auto parsed = parseOptions(args);
        ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << what << ": " << std::get<UsageError>(parsed).message;
        if (std::get<Options>(parsed).host != Host::Headless || std::get<Options>(parsed).help || std::get<Options>(parsed).version) return;
        std::remove(output.c_str());
        const auto result = runProcess(leafshowBinary(), args);
        EXPECT_EQ(result.exitStatus, 0) << what << ": " << result.err;
        if (c.value == kOutput) {
            EXPECT_FALSE(readFile(output).empty()) << what;
        }
        if (c.value == "-") {
            EXPECT_FALSE(result.out.empty()) << what;
        }
    };

    const std::pair<Host, std::vector<std::string>> hosts[] = {
        {Host::Terminal, {}}, {Host::Headless, {"--headless"}}, {Host::Window, {"--window"}}};
    for (const OptionCase& c : cases) {
        bool repeated = false;
        for (const auto& [host, hostArgs] : hosts) {
            const std::string& expected = host == Host::Terminal ? c.terminal : host == Host::Headless ? c.headless : c.window;
            std::vector<std::string> args = hostArgs;
            // A headless run ends after frame 2 unless the option under test says otherwise.
            if (c.option != "--to") args.insert(args.end(), {"--to", "2"});
            const std::vector<std::string> option = given(c, output);
            args.insert(args.end(), option.begin(), option.end());
            const std::string what = c.option + " " + c.value + " with " + (hostArgs.empty() ? "the terminal" : hostArgs[0]);
            if (!expected.empty()) {
                expectRefused(args, expected, what);
                if (host != Host::Headless || c.headlessCompanion.empty()) continue;
                args.insert(args.end(), c.headlessCompanion.begin(), c.headlessCompanion.end());
                expectAccepted(args, c, what + " " + c.headlessCompanion[0]);
                continue;
            }
            expectAccepted(args, c, what);
            if (repeated) continue;
            // Given twice where it applies: refused, and neither file is written.
            repeated = true;
            const std::vector<std::string> twice = given(c, again);
            args.insert(args.end(), twice.begin(), twice.end());
            expectRefused(args, c.option + " can be given only once", what + ", twice");
        }
    }
}

// Without --to, --keys, an export or --record nothing would end a headless
// run: it would compute frames at full speed for ever.
TEST(Cli, HeadlessRunThatNothingEndsIsRefused) {
    const TemporaryFolder folder("cli");
    const std::string dump = folder / "endless_dump.bin";
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--headless"}, {"--headless", "--from", "8000"}, {"--headless", "--dump-screen", dump}}) {
        const auto result = runProcess(leafshowBinary(), args);
        EXPECT_EQ(result.exitStatus, 2) << args.back();
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("leafshow: --headless without --to or --keys never ends (add --to N", 0), 0u) << result.err;
    }
    EXPECT_FALSE(exists(dump));
}

// A headless recording goes to standard output as it would to a file, and
// without --to covers ten seconds, as the exports do.
TEST(Cli, HeadlessRecordingToStandardOutput) {
    const TemporaryFolder folder("cli");
    const std::string path = folder / "recording.cast";
    const auto toFile = runProcess(leafshowBinary(), {"--headless", "--from", "8000", "--record", path});
    ASSERT_EQ(toFile.exitStatus, 0) << toFile.err;
    const auto toStandardOutput = runProcess(leafshowBinary(), {"--headless", "--from", "8000", "--record", "-"});
    ASSERT_EQ(toStandardOutput.exitStatus, 0) << toStandardOutput.err;
    EXPECT_EQ(toStandardOutput.out, readFile(path));
    std::size_t events = 0;
    std::string last;
    std::stringstream lines(toStandardOutput.out);
    for (std::string line; std::getline(lines, line); last = line) events += line.rfind("[", 0) == 0;
    EXPECT_EQ(events, kDefaultExportFrames + 1);  // and the restore, a tick after the last frame
    ASSERT_EQ(last.rfind("[", 0), 0u) << last;
    EXPECT_NEAR(std::stod(last.substr(1)), static_cast<double>(kDefaultExportFrames * kTimerCountsPerTick) / kTimerHz, 1e-6) << last;
}

}  // namespace
}  // namespace leafshow
