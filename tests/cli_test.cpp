// The headless player as a user runs it: options, keys, the screen dump and
// the exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/options.h"
#include "content/content_stream.h"
#include "engine/frame_loop.h"
#include "platform/headless/headless.h"
#include "tests/process.h"

namespace leafshow {
namespace {

using testing::leafshowBinary;
using testing::runProcess;

std::string screenAfterFrame(std::int64_t frame, std::int64_t from = 1) {
    HeadlessPlatform platform;
    play(platform, builtinContentRecords(), {from, frame});
    const DisplayMemory& memory = platform.screen().memory();
    return std::string(memory.begin(), memory.end());
}

std::string temporaryPath(const std::string& name) {
    return ::testing::TempDir() + "leafshow_cli_" + name;
}

TEST(Cli, DumpsTheScreenOfTheLastFrame) {
    const auto result = runProcess(leafshowBinary(), {"--headless", "--to", "40", "--dump-screen", "-"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out.size(), 2000u);
    EXPECT_EQ(result.out, screenAfterFrame(40));

    const std::string path = temporaryPath("dump.bin");
    const auto seek = runProcess(leafshowBinary(), {"--headless", "--from=8700", "--to=8707", "--dump-screen=" + path});
    EXPECT_EQ(seek.exitStatus, 0) << seek.err;
    std::ifstream file(path, std::ios::binary);
    const std::string dumped((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(dumped, screenAfterFrame(8707));
}

// One key byte per frame; Esc or the end of the input ends the program.
TEST(Cli, KeysComeOnePerFrame) {
    const std::string path = temporaryPath("keys.bin");
    {
        std::ofstream keys(path, std::ios::binary);
        keys << "ab\x1b" << "never read";
    }
    const auto fromFile = runProcess(leafshowBinary(), {"--headless", "--keys", path, "--dump-screen", "-"});
    EXPECT_EQ(fromFile.exitStatus, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, screenAfterFrame(3));

    const auto fromStdin = runProcess(leafshowBinary(), {"--headless", "--keys=-", "--dump-screen=-"}, "\x03q");
    EXPECT_EQ(fromStdin.exitStatus, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, screenAfterFrame(3));
}

TEST(Cli, BadCommandLinesRunNothing) {
    const std::string dump = temporaryPath("never.bin");
    std::remove(dump.c_str());
    const std::vector<std::vector<std::string>> bad = {
        {"--headless", "--to", "0", "--dump-screen", dump},
        {"--headless", "--from", "5", "--to", "4", "--dump-screen", dump},
        {"--headless", "--frobnicate", "--dump-screen", dump},
        {"--headless", "--to"},
        {"--headless", "--to", "3", "--dump-screen", "/nonexistent-dir/screen.bin"},
        {"--headless", "--to", "3", "--keys", "/nonexistent-dir/keys.bin"},
    };
    for (const auto& args : bad) {
        const auto result = runProcess(leafshowBinary(), args);
        EXPECT_EQ(result.exitStatus, 2) << args[1];
        EXPECT_TRUE(result.out.empty());
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
        EXPECT_NE(result.err.find("--help"), std::string::npos) << result.err;
    }
    EXPECT_FALSE(std::ifstream(dump).good());
}

TEST(Cli, HelpNamesEveryOption) {
    const auto help = runProcess(leafshowBinary(), {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    for (const char* option : {"--headless", "--window", "--from", "--to", "--dump-screen", "--keys", "--narrow", "--colors",
                               "--record", "--font", "--square", "--scale", "--screenshot", "--png", "--gif", "--y4m",
                               "--help", "--version"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    const auto version = runProcess(leafshowBinary(), {"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out.rfind("leafshow ", 0), 0u);
}

}  // namespace
}  // namespace leafshow
