// The window as a user sees it, on a virtual X display (Xvfb) that the test
// starts itself, and without any display at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "tests/pictures.h"
#include "tests/process.h"

namespace leafshow {
namespace {

using namespace leafshow::testing;

// Xvfb on a display number it picks itself (-displayfd), for as long as the
// object lives.
class VirtualDisplay {
public:
    VirtualDisplay() {
        const std::string xvfb = programPath("Xvfb");
        int ready[2];
        if (xvfb.empty() || pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            const std::string fd = std::to_string(ready[1]);
            execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        char c;
        while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Empty when Xvfb did not start.
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// Sets an environment variable (or removes it) for the programs a test runs.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// What the window shows, read back from its renderer at the end, is the PNG
// export of the same frame pixel for pixel.
TEST(Window, ScreenshotIsThePngExportOfTheSameFrame) {
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    ScopedEnvironment x11("DISPLAY", display.name().c_str());
    // Under LeakSanitizer: the window's libraries keep memory until exit.
    ScopedEnvironment leaks("LSAN_OPTIONS", "suppressions=" LEAFSHOW_LSAN_SUPPRESSIONS ":print_suppressions=0:fast_unwind_on_malloc=0");
    const std::vector<std::vector<std::string>> shapes = {{"--scale", "2"}, {"--scale", "3", "--square"}};
    for (const auto& shape : shapes) {
        const std::string shot = temporaryPath("shot.png"), still = temporaryPath("still.png");
        std::vector<std::string> window = {"--window", "--from", "8690", "--to", "8707", "--screenshot", shot};
        std::vector<std::string> headless = {"--headless", "--from", "8690", "--to", "8707", "--png", still};
        window.insert(window.end(), shape.begin(), shape.end());
        headless.insert(headless.end(), shape.begin(), shape.end());
        const auto played = runProcess(leafshowBinary(), window);
        ASSERT_EQ(played.exitStatus, 0) << played.err;
        ASSERT_EQ(runProcess(leafshowBinary(), headless).exitStatus, 0);
        const RgbImage screenshot = readPng(shot), exported = readPng(still);
        EXPECT_GT(screenshot.width, 0) << shape[1];
        EXPECT_EQ(screenshot.width, exported.width) << shape[1];
        EXPECT_EQ(screenshot.height, exported.height) << shape[1];
        EXPECT_TRUE(screenshot == exported) << "largest difference " << largestChannelDifference(screenshot, exported);
    }
}

TEST(Window, WithoutADisplayReportsTheFault) {
    ScopedEnvironment x11("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr), driver("SDL_VIDEODRIVER", nullptr);
    const std::string shot = temporaryPath("never.png");
    const auto result = runProcess(leafshowBinary(), {"--window", "--screenshot", shot});
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_TRUE(result.out.empty());
    const std::string expected =
        "Illegal function call in openTextScreen\n"
        "no display to open a window on: neither DISPLAY nor WAYLAND_DISPLAY is set\n"
        "Hit any key to return to system\n";
    EXPECT_NE(result.err.find(expected), std::string::npos) << result.err;
    EXPECT_FALSE(std::ifstream(shot).good());
}

}  // namespace
}  // namespace leafshow
