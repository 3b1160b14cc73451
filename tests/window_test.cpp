// The window as a user sees it, on a virtual X display (Xvfb) that the test
// starts itself, and without any display at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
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
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // gone with the test, however it ends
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
// export of the same frame pixel for pixel, whether SDL's software renderer
// (the one chosen under Xvfb) or OpenGL stretches the picture.
TEST(Window, ScreenshotIsThePngExportOfTheSameFrame) {
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    ScopedEnvironment x11("DISPLAY", display.name().c_str());
    // Under the sanitizers the window still runs with AddressSanitizer, but
    // without LeakSanitizer: the OpenGL driver's code is compiled at run time,
    // so its allocations (kept until exit) have no stack to suppress them by,
    // and a slow unwind there deadlocks. The headless tests check for leaks.
    ScopedEnvironment leaks("LSAN_OPTIONS", "detect_leaks=0");
    const struct {
        std::vector<std::string> shape;
        const char* renderer;  // SDL_RENDER_DRIVER, or SDL's choice
    } cases[] = {{{"--scale", "2"}, nullptr}, {{"--scale", "3", "--square"}, nullptr}, {{"--scale", "2"}, "opengl"}};
    for (const auto& c : cases) {
        const std::string name = c.shape[1] + (c.renderer ? std::string(" ") + c.renderer : "");
        ScopedEnvironment renderer("SDL_RENDER_DRIVER", c.renderer);
        const std::string shot = temporaryPath("shot.png"), still = temporaryPath("still.png");
        std::vector<std::string> window = {"--window", "--from", "8690", "--to", "8707", "--screenshot", shot};
        std::vector<std::string> headless = {"--headless", "--from", "8690", "--to", "8707", "--png", still};
        window.insert(window.end(), c.shape.begin(), c.shape.end());
        headless.insert(headless.end(), c.shape.begin(), c.shape.end());
        const auto played = runProcess(leafshowBinary(), window);
        ASSERT_EQ(played.exitStatus, 0) << name << ": " << played.err;
        ASSERT_EQ(runProcess(leafshowBinary(), headless).exitStatus, 0);
        const RgbImage screenshot = readPng(shot), exported = readPng(still);
        EXPECT_GT(screenshot.width, 0) << name;
        EXPECT_EQ(screenshot.width, exported.width) << name;
        EXPECT_EQ(screenshot.height, exported.height) << name;
        EXPECT_TRUE(screenshot == exported) << name << ": largest difference " << largestChannelDifference(screenshot, exported);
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
