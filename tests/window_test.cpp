// The window as a user sees it, on a virtual X display (Xvfb) that the test
// starts itself, and without any display at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "tests/pictures.h"
#include "tests/process.h"

// Last: Xlib's macros (None, Bool, Status...) would clash with the others.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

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

// The program running on its own, its output thrown away, for as long as
// the object lives.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args) {
        pid_ = fork();
        if (pid_ != 0) return;
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int quiet = open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2}) dup2(quiet, fd);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ~ChildProcess() {
        if (pid_ <= 0 || exited_) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit status (128 + the signal if one killed it), or nothing if it
    // is still running after that long.
    std::optional<int> waitForExit(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

// A keyboard on the virtual display: key presses sent to the program's
// window, as the X server would send them.
class Keyboard {
public:
    explicit Keyboard(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
    ~Keyboard() {
        if (display_) XCloseDisplay(display_);
    }
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // Waits for a top-level window of that name, shown; false if none comes.
    // The program may open a first window and close it again (as when it
    // changes renderer), so the one found is the one shown now.
    bool findWindow(const char* name, double seconds) {
        window_ = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (display_ && std::chrono::steady_clock::now() < deadline) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
                for (unsigned i = 0; i < count && !window_; ++i) {
                    char* title = nullptr;
                    XWindowAttributes attributes{};
                    if (XFetchName(display_, children[i], &title) && title && std::strcmp(title, name) == 0 &&
                        XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable) {
                        window_ = children[i];
                    }
                    if (title) XFree(title);
                }
                if (children) XFree(children);
            }
            if (window_) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void press(KeySym key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            for (int type : {KeyPress, KeyRelease}) {
                XEvent event{};
                event.xkey.type = type;
                event.xkey.display = display_;
                event.xkey.window = window_;
                event.xkey.root = DefaultRootWindow(display_);
                event.xkey.same_screen = True;
                event.xkey.time = CurrentTime;
                event.xkey.keycode = XKeysymToKeycode(display_, key);
                XSendEvent(display_, window_, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
            }
        }
        XFlush(display_);
    }

private:
    Display* display_;
    Window window_ = 0;
};

// The window's keyboard is the PC's: at most 15 keys wait and those typed
// into a full buffer are lost, so Esc after 100 keys typed ahead ends the
// show within 16 frames (0.9 s), not after all 100 (5.5 s).
TEST(Window, KeysTypedIntoAFullKeyboardBufferAreLost) {
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    ScopedEnvironment x11("DISPLAY", display.name().c_str());
    ScopedEnvironment leaks("LSAN_OPTIONS", "detect_leaks=0");  // as in the screenshot test
    ChildProcess program(leafshowBinary(), {"--window", "--from", "300", "--scale", "1"});
    Keyboard keyboard(display.name());
    ASSERT_TRUE(keyboard.findWindow("leafshow", 20)) << "no window";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(keyboard.findWindow("leafshow", 5)) << "no window";
    keyboard.press(XK_space, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto escPressed = std::chrono::steady_clock::now();
    keyboard.press(XK_Escape);
    const std::optional<int> status = program.waitForExit(10);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - escPressed).count();
    ASSERT_TRUE(status.has_value()) << "Esc did not end it";
    EXPECT_EQ(*status, 0);
    EXPECT_LT(seconds, 16 * 0.055 + 1.0);
    EXPECT_GT(seconds, 8 * 0.055) << "the keys typed ahead were not taken";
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
