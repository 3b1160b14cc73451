// What `cmake --install` gives a user, installed into a folder of the test's
// own: each file where its users look for it, the shell completions
// completing what the option table says, the desktop entries valid, and the
// icon a frame of the show.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "render/rasterizer.h"
#include "tests/files.h"
#include "tests/headless_frames.h"
#include "tests/pictures.h"
#include "tests/process.h"

namespace leafshow {
namespace {

using testing::programPath;
using testing::runProcess;

bool isFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) all.push_back(line);
    return all;
}

// Installed once for all the tests here.
class Install : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A folder of this process's own: each test runs in a process of its own, maybe at once.
        prefix_ = new testing::TemporaryFolder("install");
        const auto installed = runProcess(LEAFSHOW_CMAKE, {"--install", LEAFSHOW_BUILD_DIR, "--prefix", prefix_->path()});
        installLog_ = new std::string(installed.out + installed.err);
        installed_ = installed.exitStatus == 0;
    }
    static void TearDownTestSuite() {
        delete prefix_;
        delete installLog_;
    }
    void SetUp() override { ASSERT_TRUE(installed_) << *installLog_; }

    static std::string installed(const std::string& path) { return *prefix_ / path; }

    // The bash completion of the command line's last word, as bash offers it:
    // words is the line up to the cursor, split as bash splits it.
    static std::vector<std::string> bashCompletes(const std::vector<std::string>& words, const std::string& in = ".") {
        std::string script = "cd " + in + " && source " + installed("share/bash-completion/completions/leafshow") + " && COMP_WORDS=(";
        for (const std::string& word : words) script += "'" + word + "' ";
        script +=
            ") && COMP_CWORD=" + std::to_string(words.size() - 1) +
            " && _leafshow leafshow \"${COMP_WORDS[COMP_CWORD]}\" && for word in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$word\"; done";
        const auto result = runProcess("/bin/bash", {"--norc", "--noprofile", "-c", script});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        std::vector<std::string> offered = lines(result.out);
        std::sort(offered.begin(), offered.end());
        return offered;
    }

    static testing::TemporaryFolder* prefix_;
    static std::string* installLog_;
    static bool installed_;
};

testing::TemporaryFolder* Install::prefix_ = nullptr;
std::string* Install::installLog_ = nullptr;
bool Install::installed_ = false;

TEST_F(Install, PutsEveryFileWhereItsUsersLook) {
    for (const char* path :
         {"bin/leafshow", "share/man/man6/leafshow.6", "share/doc/leafshow/options.md", "share/applications/leafshow.desktop",
          "share/icons/hicolor/256x256/apps/leafshow.png", "share/bash-completion/completions/leafshow",
          "share/zsh/site-functions/_leafshow", "share/fish/vendor_completions.d/leafshow.fish",
          "share/applications/screensavers/leafshow.desktop", "share/xscreensaver/config/leafshow.xml"}) {
        EXPECT_TRUE(isFile(installed(path))) << path;
    }
    // The screensavers' folder holds a link to the program, not a copy.
    char link[64] = {};
    EXPECT_GT(readlink(installed("libexec/xscreensaver/leafshow").c_str(), link, sizeof link - 1), 0);
    EXPECT_STREQ(link, "../../bin/leafshow");
    for (const char* program : {"bin/leafshow", "libexec/xscreensaver/leafshow"}) {
        const auto version = runProcess(installed(program), {"-V"});
        EXPECT_EQ(version.out, "leafshow " LEAFSHOW_VERSION "\n") << program;
    }
}

// Options complete to every spelling the table has; a mode's value to its
// choices, with or without '='; a file's to the files there; a number's to
// nothing.
TEST_F(Install, BashCompletesOptionsAndTheirValues) {
    std::vector<std::string> every;
    for (const OptionRow& row : optionTable()) {
        if (row.name[1] == '-') every.emplace_back(row.name);
        if (row.alias && row.alias[1] == '-') every.emplace_back(row.alias);
    }
    std::sort(every.begin(), every.end());
    EXPECT_EQ(bashCompletes({"leafshow", "--"}), every);

    const testing::TemporaryFolder folder("completion_files");
    std::ofstream(folder / "keys.bin") << "ab";
    std::ofstream(folder / "keep.png") << "x";
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> offered;
    } cases[] = {
        {{"leafshow", "--co"}, {"--colors", "--colours"}},
        {{"leafshow", "--colors", ""}, {"16", "24bit", "256"}},
        {{"leafshow", "--window", "--colours", "2"}, {"24bit", "256"}},
        {{"leafshow", "--colors", "="}, {"16", "24bit", "256"}},
        {{"leafshow", "--colors", "=", "24"}, {"24bit"}},
        {{"leafshow", "--from", ""}, {}},
        {{"leafshow", "--scale", ""}, {}},
        {{"leafshow", "--window-id", ""}, {}},
        {{"leafshow", "--headless", "--keys", "ke"}, {"keep.png", "keys.bin"}},
        {{"leafshow", "--png", "keys"}, {"keys.bin"}},
        {{"leafshow", "--scr"}, {"--screensaver", "--screenshot"}},
    };
    for (const auto& c : cases) EXPECT_EQ(bashCompletes(c.words, folder.path()), c.offered) << c.words.back();
}

TEST_F(Install, ZshAndFishCompletionsLoad) {
    if (!programPath("zsh").empty()) {
        const auto parsed = runProcess(programPath("zsh"), {"-n", installed("share/zsh/site-functions/_leafshow")});
        EXPECT_EQ(parsed.exitStatus, 0) << parsed.err;
        EXPECT_EQ(parsed.err, "");
    }
    if (!programPath("fish").empty()) {
        // fish completes a command line itself, as it would at Tab.
        const std::string script = "source " + installed("share/fish/vendor_completions.d/leafshow.fish") +
                                   "; complete -C 'leafshow --co'; complete -C 'leafshow --colors '";
        const auto completed = runProcess(programPath("fish"), {"--no-config", "-c", script});
        EXPECT_EQ(completed.exitStatus, 0) << completed.err;
        EXPECT_EQ(completed.err, "");
        std::vector<std::string> offered;
        for (const std::string& line : lines(completed.out)) offered.push_back(line.substr(0, line.find('\t')));
        std::sort(offered.begin(), offered.end());
        const std::vector<std::string> expected = {"--colors", "--colours", "16", "24bit", "256"};
        EXPECT_EQ(offered, expected) << completed.out;
    }
}

// Both desktop entries, the menu's and the screensavers', are valid; the icon
// is the show's first frame as the window draws it (320x240), the 240x240
// square in its middle, stretched to 256x256.
TEST_F(Install, DesktopEntriesAreValidAndTheIconIsAFrame) {
    const std::string validator = programPath("desktop-file-validate");
    ASSERT_FALSE(validator.empty()) << "desktop-file-validate is not installed (desktop-file-utils)";
    const auto validated = runProcess(validator, {installed("share/applications/leafshow.desktop")});
    EXPECT_EQ(validated.exitStatus, 0) << validated.out << validated.err;
    EXPECT_EQ(validated.out + validated.err, "");
    // The screensavers' entry draws only the hint that a screensaver is in no menu of programs.
    const auto saver = runProcess(validator, {installed("share/applications/screensavers/leafshow.desktop")});
    EXPECT_EQ(saver.exitStatus, 0) << saver.out << saver.err;
    EXPECT_EQ(saver.out.find("error"), std::string::npos) << saver.out;
    EXPECT_EQ(saver.out.find("warning"), std::string::npos) << saver.out;

    const testing::RgbImage icon = testing::readPng(installed("share/icons/hicolor/256x256/apps/leafshow.png"));
    const testing::RgbImage frame = testing::rasterized(testing::headlessFrames(1, 1).front(), {1, false});
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 240);
    testing::RgbImage expected{256, 256, {}};
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const std::size_t from = (static_cast<std::size_t>(y * 240 / 256) * 320 + 40 + x * 240 / 256) * 3;
            expected.rgb.insert(expected.rgb.end(), frame.rgb.begin() + static_cast<std::ptrdiff_t>(from),
                                frame.rgb.begin() + static_cast<std::ptrdiff_t>(from) + 3);
        }
    }
    EXPECT_TRUE(icon == expected) << icon.width << "x" << icon.height;
}

}  // namespace
}  // namespace leafshow
