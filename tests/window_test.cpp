// The window as a user sees it, on a virtual X display (Xvfb) that the test
// starts itself, and without any display at all.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "tests/files.h"
#include "tests/pictures.h"
#include "tests/process.h"
#include "tests/virtual_display.h"

// Last: Xlib's macros (None, Bool, Status...) would clash with the others.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/record.h>
#include <X11/extensions/shmproto.h>
#include <X11/keysym.h>

namespace leafshow {
namespace {

using namespace leafshow::testing;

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

// A virtual display of the test's own, named in DISPLAY for every program
// the test runs. Under the sanitizers the window runs with AddressSanitizer
// but without LeakSanitizer unless leaks are to be checked: the OpenGL
// driver's code is compiled at run time, so its allocations (kept until
// exit) have no stack to suppress them by, and a slow unwind there
// deadlocks. The headless tests check for leaks.
class TestDisplay {
public:
    enum class Leaks { Unchecked, Checked };
    static constexpr const char* kScreen = "1280x1024x24";
    explicit TestDisplay(const char* screen = kScreen, Leaks leaks = Leaks::Unchecked, const std::string& authority = "")
        : display_(screen, authority), x11_("DISPLAY", display_.name().c_str()) {
        if (leaks == Leaks::Unchecked) leaks_.emplace("LSAN_OPTIONS", "detect_leaks=0");
    }

    // ":N", or empty when Xvfb did not start.
    const std::string& name() const { return display_.name(); }
    void stop() { display_.stop(); }

private:
    VirtualDisplay display_;
    ScopedEnvironment x11_;
    std::optional<ScopedEnvironment> leaks_;
};

// The program running on its own, its output thrown away, killed with the test.
ChildSetup onItsOwn(std::vector<std::string> args) {
    ChildSetup setup;
    setup.program = leafshowBinary();
    setup.args = std::move(args);
    setup.input = setup.output = setup.error = Stream::null();
    setup.parentDeathSignal = SIGKILL;
    return setup;
}

// The screenshot of what the window shows at the end is the PNG export of the
// same frame pixel for pixel, whether SDL's software renderer (the one chosen
// under Xvfb) or OpenGL draws the window.
TEST(Window, ScreenshotIsThePngExportOfTheSameFrame) {
    const TestDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const TemporaryFolder folder("window");
    const struct {
        std::vector<std::string> shape;
        const char* renderer;  // SDL_RENDER_DRIVER, or SDL's choice
    } cases[] = {{{"--scale", "2"}, nullptr}, {{"--scale", "3", "--square"}, nullptr}, {{"--scale", "2"}, "opengl"}};
    for (const auto& c : cases) {
        const std::string name = c.shape[1] + (c.renderer ? std::string(" ") + c.renderer : "");
        ScopedEnvironment renderer("SDL_RENDER_DRIVER", c.renderer);
        const std::string shot = folder / "shot.png", still = folder / "still.png";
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

// A client's connection to the virtual display, closed when it goes.
using DisplayConnection = std::unique_ptr<Display, int (*)(Display*)>;

DisplayConnection connectTo(const std::string& display) { return {XOpenDisplay(display.c_str()), XCloseDisplay}; }

// The windows directly inside parent, bottom first; those of them shown.
std::vector<Window> windowsIn(Display* display, Window parent) {
    Window root = 0, grandparent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &grandparent, &children, &count)) return {};
    std::vector<Window> inside(children, children + count);
    if (children) XFree(children);
    return inside;
}
std::vector<Window> shownIn(Display* display, Window parent) {
    std::vector<Window> shown;
    for (Window window : windowsIn(display, parent)) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) shown.push_back(window);
    }
    return shown;
}

// What a window shows, windows inside it included, read from the screen.
RgbImage pixelsOf(Display* display, Window window) {
    XWindowAttributes size{};
    if (!XGetWindowAttributes(display, window, &size)) return {};
    RgbImage picture{size.width, size.height, {}};
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(size.width), static_cast<unsigned>(size.height), ~0UL, ZPixmap);
    if (!image) return {};
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++shift;
        return static_cast<std::uint8_t>((pixel >> shift) & mask);
    };
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            picture.rgb.push_back(channel(pixel, image->red_mask));
            picture.rgb.push_back(channel(pixel, image->green_mask));
            picture.rgb.push_back(channel(pixel, image->blue_mask));
        }
    }
    XDestroyImage(image);
    return picture;
}

// Stops the program, so that what it shows holds still, and finds which of
// frames (the show's from its start, at most one a tick since started; none
// before next) it shows, as shows() tells: its index, and the program left
// stopped. A picture read as it was being drawn matches none, so the
// program goes on a moment and is stopped again.
std::optional<std::size_t> frameShown(ChildProcess& program, const std::vector<DisplayMemory>& frames, std::size_t next,
                                      std::chrono::steady_clock::time_point started,
                                      const std::function<bool(const DisplayMemory&, const RgbImage&)>& shows,
                                      const std::function<RgbImage()>& read) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        program.signal(SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const RgbImage shown = read();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const std::size_t latest = std::min(frames.size() - 1, static_cast<std::size_t>(seconds / 0.0549) + 2);
        for (std::size_t i = latest + 1; i-- > next;) {
            if (shows(frames[i], shown)) return i;
        }
        program.signal(SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

// The part of a picture at x, y of that size.
RgbImage cropped(const RgbImage& picture, int x, int y, int width, int height) {
    RgbImage part{width, height, {}};
    for (int row = y; row < y + height; ++row) {
        const auto start = picture.rgb.begin() + (static_cast<std::ptrdiff_t>(row) * picture.width + x) * 3;
        part.rgb.insert(part.rgb.end(), start, start + static_cast<std::ptrdiff_t>(width) * 3);
    }
    return part;
}

// A keyboard and a mouse on the virtual display: key presses, clicks and
// moves sent to the program's window, as the X server would send them.
class VirtualUser {
public:
    explicit VirtualUser(const std::string& display) : display_(connectTo(display)) {
        // A window looked at can be gone the moment after (the program
        // changing renderer, or ending): Xlib's default would end the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }

    bool connected() const { return display_ != nullptr; }

    // Waits for a top-level window of that name, shown; false if none comes.
    // The program may open a first window and close it again (as when it
    // changes renderer), so the one found is the one shown now.
    bool findWindow(const char* name, double seconds) {
        window_ = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (display_ && std::chrono::steady_clock::now() < deadline) {
            for (Window shown : shownIn(display_.get(), DefaultRootWindow(display_.get()))) {
                char* title = nullptr;
                if (XFetchName(display_.get(), shown, &title) && title && std::strcmp(title, name) == 0) window_ = shown;
                if (title) XFree(title);
                if (window_) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void press(KeySym key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            for (int type : {KeyPress, KeyRelease}) {
                XEvent event{};
                XKeyEvent& press = addressed(event.xkey, type);
                press.time = CurrentTime;
                press.keycode = XKeysymToKeycode(display_.get(), key);
                XSendEvent(display_.get(), window_, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
            }
        }
        XFlush(display_.get());
    }

    void click() {
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent event{};
            XButtonEvent& button = addressed(event.xbutton, type);
            button.button = Button1;
            button.x = button.y = 50;
            XSendEvent(display_.get(), window_, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }
        XFlush(display_.get());
    }

    // What another program may do to the window: unmap it, map it again,
    // destroy it.
    void unmap() {
        XUnmapWindow(display_.get(), window_);
        XSync(display_.get(), False);
    }
    void map() {
        XMapWindow(display_.get(), window_);
        XSync(display_.get(), False);
    }
    void destroy() {
        XDestroyWindow(display_.get(), window_);
        XSync(display_.get(), False);
    }
    // As a user moves and resizes it (there is no window manager to ask).
    void moveResize(int x, int y, int width, int height) {
        XMoveResizeWindow(display_.get(), window_, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(display_.get(), False);
    }
    // The windows inside it, and the screen as it shows them.
    std::vector<XWindowAttributes> inside() {
        std::vector<XWindowAttributes> found;
        for (Window window : windowsIn(display_.get(), window_)) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display_.get(), window, &attributes)) found.push_back(attributes);
        }
        return found;
    }
    RgbImage screen() { return pixelsOf(display_.get(), DefaultRootWindow(display_.get())); }

    void movePointer() {
        for (int at : {40, 60}) {
            XEvent event{};
            XMotionEvent& motion = addressed(event.xmotion, MotionNotify);
            motion.x = motion.y = at;
            XSendEvent(display_.get(), window_, True, PointerMotionMask, &event);
        }
        XFlush(display_.get());
    }

private:
    // An input event of that type to the program's window, addressed as the
    // server addresses those it sends.
    template <typename InputEvent>
    InputEvent& addressed(InputEvent& event, int type) const {
        event.type = type;
        event.display = display_.get();
        event.window = window_;
        event.root = DefaultRootWindow(display_.get());
        event.same_screen = True;
        return event;
    }

    DisplayConnection display_;
    Window window_ = 0;
};

// The window's keyboard is the PC's: at most 15 keys wait and those typed
// into a full buffer are lost, except Esc, which takes the newest key's
// place. So Esc after 100 keys typed ahead ends the show within 16 frames
// (0.9 s), not after all 100 (5.5 s), whether the keys before it had a
// moment to be taken or Esc came straight after them into a full buffer.
TEST(Window, KeysTypedIntoAFullKeyboardBufferAreLostButEscIsNot) {
    const TestDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    for (const int pauseMillis : {100, 0}) {
        ChildProcess program(onItsOwn({"--window", "--from", "300", "--scale", "1"}));
        VirtualUser keyboard(display.name());
        ASSERT_TRUE(keyboard.findWindow("leafshow", 20)) << "no window";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(keyboard.findWindow("leafshow", 5)) << "no window";
        keyboard.press(XK_space, 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMillis));
        const auto escPressed = std::chrono::steady_clock::now();
        keyboard.press(XK_Escape);
        const std::optional<int> status = program.waitForExit(10);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - escPressed).count();
        ASSERT_TRUE(status.has_value()) << "Esc did not end it, " << pauseMillis << " ms after the keys";
        EXPECT_EQ(*status, 0) << pauseMillis;
        EXPECT_LT(seconds, 16 * 0.055 + 1.0) << pauseMillis;
        EXPECT_GT(seconds, 8 * 0.055) << pauseMillis << ": the keys typed ahead were not taken";
    }
}

// The images that every client of a display puts into its windows (core
// PutImage, and MIT-SHM's ShmPutImage, which SDL's software renderer uses),
// as the server receives them, recorded through the RECORD extension.
class DrawingCounter {
public:
    explicit DrawingCounter(const std::string& display) : control_(connectTo(display)), data_(connectTo(display)) {
        if (!control_ || !data_) return;
        XRecordRange* range = XRecordAllocRange();
        if (!range) return;
        range->core_requests.first = range->core_requests.last = X_PutImage;
        int shm = 0, event = 0, error = 0;
        if (XQueryExtension(control_.get(), "MIT-SHM", &shm, &event, &error)) {
            range->ext_requests.ext_major.first = range->ext_requests.ext_major.last = static_cast<unsigned char>(shm);
            range->ext_requests.ext_minor.first = range->ext_requests.ext_minor.last = X_ShmPutImage;
        }
        XRecordClientSpec clients = XRecordAllClients;
        context_ = XRecordCreateContext(control_.get(), 0, &clients, 1, &range, 1);
        XFree(range);
        XSync(control_.get(), False);
        if (context_ && !XRecordEnableContextAsync(data_.get(), context_, &DrawingCounter::take, reinterpret_cast<XPointer>(this))) {
            context_ = 0;
        }
    }
    ~DrawingCounter() {
        if (!context_) return;
        XRecordDisableContext(control_.get(), context_);
        XRecordFreeContext(control_.get(), context_);
        XSync(control_.get(), False);
    }
    DrawingCounter(const DrawingCounter&) = delete;
    DrawingCounter& operator=(const DrawingCounter&) = delete;

    bool recording() const { return context_ != 0; }
    // The images put since recording began.
    long count() {
        XRecordProcessReplies(data_.get());
        return count_;
    }
    // The images put in the next seconds.
    long countFor(double seconds) {
        const long before = count();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        return count() - before;
    }

private:
    static void take(XPointer self, XRecordInterceptData* data) {
        if (data->category == XRecordFromClient) ++reinterpret_cast<DrawingCounter*>(self)->count_;
        XRecordFreeData(data);
    }

    DisplayConnection control_;
    DisplayConnection data_;
    XRecordContext context_ = 0;
    long count_ = 0;
};

// While the window is unmapped (as a window manager minimises it) nothing is
// drawn into it, and the show goes on meanwhile: drawing starts again once
// it is mapped, and the screenshot of a show that ended hidden is the last
// frame computed, not the last one drawn.
TEST(Window, AHiddenWindowDrawsNothingAndItsScreenshotIsTheLastFrame) {
    const TestDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    ScopedEnvironment renderer("SDL_RENDER_DRIVER", "software");
    const TemporaryFolder folder("window");
    const std::string shot = folder / "hidden.png", still = folder / "still.png";
    const std::string from = "300", to = "500";  // 11 s
    ChildProcess program(onItsOwn({"--window", "--scale", "1", "--from", from, "--to", to, "--screenshot", shot}));
    VirtualUser user(display.name());
    ASSERT_TRUE(user.findWindow("leafshow", 20)) << "no window";
    DrawingCounter drawn(display.name());
    ASSERT_TRUE(drawn.recording()) << "the display records no requests";
    EXPECT_GT(drawn.countFor(0.8), 5) << "shown, it drew nothing";
    user.unmap();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));  // a frame under way may still be drawn
    EXPECT_EQ(drawn.countFor(1.5), 0) << "unmapped, it drew";
    user.map();
    EXPECT_GT(drawn.countFor(0.8), 5) << "mapped again, it drew nothing";
    user.unmap();
    EXPECT_EQ(program.waitForExit(30), 0);
    ASSERT_EQ(runProcess(leafshowBinary(), {"--headless", "--from", to, "--to", to, "--scale", "1", "--png", still}).exitStatus, 0);
    EXPECT_TRUE(readPng(shot) == readPng(still));
}

// A window much larger than the screen and partly off it is drawn only
// where the screen shows it: what is drawn into is no larger than the
// screen, and the screen shows exactly that part of the frame at the
// window's size (1920x1440 is scale 6).
TEST(Window, AWindowLargerThanTheScreenIsDrawnOnlyWhereItIsSeen) {
    const TestDisplay display;  // 1280x1024
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    ScopedEnvironment renderer("SDL_RENDER_DRIVER", "software");
    constexpr std::int64_t kFrom = 8690;
    const std::vector<DisplayMemory> frames = testing::headlessFrames(kFrom, kFrom + 3000);
    const auto started = std::chrono::steady_clock::now();
    ChildProcess program(onItsOwn({"--window", "--scale", "1", "--from", std::to_string(kFrom)}));
    VirtualUser user(display.name());
    ASSERT_TRUE(user.findWindow("leafshow", 20)) << "no window";
    user.moveResize(-320, -200, 1920, 1440);
    const auto drawnInto = [&user] {
        const std::vector<XWindowAttributes> inside = user.inside();
        return inside.size() == 1 && inside[0].x == 320 && inside[0].y == 200 && inside[0].width == 1280 && inside[0].height == 1024;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!drawnInto() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(drawnInto()) << "what it draws into is not the part of the window on the screen";
    const auto shows = [](const DisplayMemory& frame, const RgbImage& shown) {
        return cropped(testing::rasterized(frame, {6, false}), 320, 200, 1280, 1024) == shown;
    };
    EXPECT_TRUE(frameShown(program, frames, 0, started, shows, [&user] { return user.screen(); }).has_value())
        << "the screen never showed the part of a frame it should";
    program.signal(SIGCONT);
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitForExit(10), 143);
}

// An authority file as xauth writes it, with one cookie for any display.
void writeAuthority(const std::string& path, const std::string& cookie) {
    std::string bytes;
    const auto field = [&bytes](const std::string& text) {
        bytes += static_cast<char>(text.size() >> 8);
        bytes += static_cast<char>(text.size() & 0xFF);
        bytes += text;
    };
    bytes += "\xFF\xFF";  // any address
    for (const std::string& text : {std::string(), std::string(), std::string("MIT-MAGIC-COOKIE-1"), cookie}) field(text);
    std::ofstream(path, std::ios::binary) << bytes;
}

// A display that cannot be opened is a fault that says why in the program's
// own line, before any library tries another kind of display and complains
// of something else: nobody answering at the name, or the server refusing
// the connection (with what it said), for the program's own window as for
// a window given.
TEST(Window, ADisplayThatCannotBeOpenedIsReportedAsItFailed) {
    const TemporaryFolder folder("window");
    const std::string authority = folder / "authority", noAuthority = folder / "none";
    writeAuthority(authority, "0123456789abcdef");
    std::ofstream(noAuthority).flush();
    const TestDisplay refusing(TestDisplay::kScreen, TestDisplay::Leaks::Unchecked, authority);
    ASSERT_FALSE(refusing.name().empty()) << "Xvfb did not start";
    std::string unused;
    for (int number = 990; number < 1000 && unused.empty(); ++number) {
        const std::string name = ":" + std::to_string(number);
        if (!connectTo(name)) unused = name;
    }
    ASSERT_FALSE(unused.empty());
    ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr), runtime("XDG_RUNTIME_DIR", nullptr), driver("SDL_VIDEODRIVER", nullptr);
    ScopedEnvironment cookies("XAUTHORITY", noAuthority.c_str());
    const std::string refused = "the X11 server at '" + refusing.name() +
                                "' refused the connection: Authorization required, but no authorization protocol specified";
    const std::string absent = "no X11 server answers at '" + unused + "' (";
    const struct {
        std::string display;
        std::vector<std::string> args;
        std::string cause;  // the second line, up to its end or its last parenthesis
    } cases[] = {
        {unused, {"--window"}, "no display to open a window on: " + absent},
        {refusing.name(), {"--window"}, "no display to open a window on: " + refused},
        {refusing.name(), {"--window", "--window-id", "0x200001"}, "cannot draw into window 0x200001: " + refused},
    };
    for (const auto& c : cases) {
        ScopedEnvironment x11("DISPLAY", c.display.c_str());
        const auto result = runProcess(leafshowBinary(), c.args);
        EXPECT_EQ(result.exitStatus, 1) << c.cause;
        std::vector<std::string> lines;
        for (std::size_t at = 0, end; (end = result.err.find('\n', at)) != std::string::npos; at = end + 1) {
            lines.push_back(result.err.substr(at, end - at));
        }
        ASSERT_EQ(lines.size(), 3u) << result.err;
        EXPECT_EQ(lines[0], "Illegal function call in openTextScreen");
        EXPECT_EQ(lines[2], "Hit any key to return to system");
        if (c.cause.back() == '(') {
            EXPECT_EQ(lines[1].rfind(c.cause, 0), 0u) << lines[1];
            EXPECT_EQ(lines[1].back(), ')') << lines[1];
        } else {
            EXPECT_EQ(lines[1], c.cause);
        }
    }
}

TEST(Window, WithoutADisplayReportsTheFault) {
    ScopedEnvironment x11("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr), driver("SDL_VIDEODRIVER", nullptr);
    const TemporaryFolder folder("window");
    const std::string shot = folder / "never.png";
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

// As a screensaver, any key (Shift alone too), a click, or moving the mouse
// after the first second ends the show with exit status 0; without
// --screensaver none of them does, and Esc still ends it.
TEST(Window, ScreensaverEndsOnAKeyAClickOrTheMouseMoved) {
    const TestDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const struct {
        const char* name;
        void (*act)(VirtualUser&);
    } inputs[] = {
        {"a key", [](VirtualUser& user) { user.press(XK_a); }},
        {"Shift", [](VirtualUser& user) { user.press(XK_Shift_L); }},
        {"a click", [](VirtualUser& user) { user.click(); }},
        {"the mouse moved", [](VirtualUser& user) { user.movePointer(); }},
    };
    for (const auto& input : inputs) {
        ChildProcess program(onItsOwn({"--window", "--screensaver", "--from", "300", "--scale", "1"}));
        VirtualUser user(display.name());
        ASSERT_TRUE(user.connected()) << input.name << ": cannot connect to " << display.name();
        ASSERT_TRUE(user.findWindow("leafshow", 20)) << input.name << ": no window";
        // Past the first second, in which the mouse may seem to move as the window appears.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        ASSERT_TRUE(user.findWindow("leafshow", 5)) << input.name << ": no window";
        input.act(user);
        const std::optional<int> status = program.waitForExit(5);
        ASSERT_TRUE(status.has_value()) << input.name << " did not end it";
        EXPECT_EQ(*status, 0) << input.name;
    }

    ChildProcess program(onItsOwn({"--window", "--from", "300", "--scale", "1"}));
    VirtualUser user(display.name());
    ASSERT_TRUE(user.connected()) << "cannot connect to " << display.name();
    ASSERT_TRUE(user.findWindow("leafshow", 20)) << "no window";
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    ASSERT_TRUE(user.findWindow("leafshow", 5)) << "no window";
    for (const auto& input : inputs) input.act(user);
    EXPECT_FALSE(program.waitForExit(1).has_value()) << "ended without --screensaver";
    user.press(XK_Escape);
    EXPECT_EQ(program.waitForExit(5), 0);
}

// The window a desktop screensaver makes for its programs: its own, taking
// the keys, clicks and mouse moves for itself (a window's clicks go to one
// client only), as xscreensaver's does.
class HostWindow {
public:
    HostWindow(const std::string& display, int width, int height) : display_(connectTo(display)) {
        if (!display_) return;
        XSetWindowAttributes attributes{};
        attributes.event_mask =
            KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;
        attributes.background_pixel = 0;
        window_ = XCreateWindow(display_.get(), DefaultRootWindow(display_.get()), 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent, CWEventMask | CWBackPixel,
                                &attributes);
        XMapWindow(display_.get(), window_);
        for (XEvent event{}; event.type != MapNotify;) XNextEvent(display_.get(), &event);
    }

    Window id() const { return window_; }

    void resize(int width, int height) {
        XResizeWindow(display_.get(), window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(display_.get(), False);
    }

    // Its size now, and how many windows it holds.
    XWindowAttributes attributes() {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_.get(), window_, &attributes);
        return attributes;
    }
    unsigned windowsInside() { return static_cast<unsigned>(windowsIn(display_.get(), window_).size()); }

    // As its program does when it is done with it.
    void destroy() {
        XDestroyWindow(display_.get(), window_);
        XSync(display_.get(), False);
    }

    // The top-level windows shown on the display.
    std::vector<Window> shownTopLevels() { return shownIn(display_.get(), DefaultRootWindow(display_.get())); }

    // What the window shows, windows inside it included, read from the screen.
    RgbImage pixels() { return pixelsOf(display_.get(), window_); }

private:
    DisplayConnection display_;
    Window window_ = 0;
};

// A desktop screensaver names its window in XSCREENSAVER_WINDOW: the program
// draws into it, at its size (640x480: scale 2 exactly) and at each size it is
// given (960x720: scale 3), each picture the PNG export of the frame shown;
// it opens no window of its own, never resizes the one given, and SIGTERM ends
// it with 143, its own window inside the given one gone.
TEST(Window, DrawsIntoTheWindowAScreensaverGivesIt) {
    const TestDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    HostWindow host(display.name(), 640, 480);
    const std::vector<Window> shownBefore = host.shownTopLevels();
    ASSERT_EQ(shownBefore.size(), 1u);
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", host.id());
    ScopedEnvironment saver("XSCREENSAVER_WINDOW", id);
    constexpr std::int64_t kFrom = 8690;
    const std::vector<DisplayMemory> frames = testing::headlessFrames(kFrom, kFrom + 3000);
    const auto started = std::chrono::steady_clock::now();
    ChildProcess program(onItsOwn({"--window", "--from", std::to_string(kFrom)}));

    std::size_t next = 0;  // frames before it were shown already
    const auto frameAt = [&](int scale) -> std::optional<std::int64_t> {
        const auto shows = [scale](const DisplayMemory& frame, const RgbImage& shown) {
            return shown.width == 320 * scale && testing::rasterized(frame, {scale, false}) == shown;
        };
        const std::optional<std::size_t> found = frameShown(program, frames, next, started, shows, [&host] { return host.pixels(); });
        if (!found) return std::nullopt;
        next = *found;
        return kFrom + static_cast<std::int64_t>(*found);
    };
    for (const int scale : {2, 3}) {
        if (scale == 3) host.resize(960, 720);
        const std::optional<std::int64_t> frame = frameAt(scale);
        ASSERT_TRUE(frame.has_value()) << "scale " << scale << ": the window never showed a frame";
        const TemporaryFolder folder("window");
        const std::string still = folder / "given_window.png";
        const auto exported = runProcess(leafshowBinary(), {"--headless", "--from", std::to_string(*frame), "--to", std::to_string(*frame),
                                                            "--png", still, "--scale", std::to_string(scale)});
        ASSERT_EQ(exported.exitStatus, 0) << exported.err;
        EXPECT_TRUE(host.pixels() == readPng(still)) << "scale " << scale << ", frame " << *frame;
        EXPECT_EQ(host.shownTopLevels(), shownBefore) << "a window of its own was shown";
        program.signal(SIGCONT);
    }
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitForExit(10), 143);
    EXPECT_EQ(host.shownTopLevels(), shownBefore);
    EXPECT_EQ(host.attributes().width, 960);
    EXPECT_EQ(host.attributes().height, 720);
    EXPECT_EQ(host.windowsInside(), 0u);
}

// The command of the entry that the MATE and Xfce screensavers list, as
// they run it: its words split as a shell would (so the entry's Exec holds
// plain words only), found where the build installs it (through its link in
// xscreensaver's folder, the only kind of place they run programs from), in
// an environment of just what they pass on, and their window named in
// XSCREENSAVER_WINDOW in capital hexadecimal. It draws the show into that
// window from its first frame, each picture a frame of the show at the
// window's size, opens no window of its own, and their SIGTERM ends it.
TEST(Window, TheScreensaversEntryDrawsIntoTheirWindow) {
    std::string exec;
    {
        std::ifstream entry(LEAFSHOW_SCREENSAVER_ENTRY);
        for (std::string line; std::getline(entry, line);) {
            if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
        }
    }
    ASSERT_FALSE(exec.empty()) << "no Exec in " << LEAFSHOW_SCREENSAVER_ENTRY;
    ASSERT_EQ(exec.find_first_of("\"'\\$%`"), std::string::npos) << "Exec is not plain words: " << exec;
    std::vector<std::string> words;
    for (std::size_t at = 0; at < exec.size();) {
        const std::size_t end = std::min(exec.find(' ', at), exec.size());
        if (end > at) words.push_back(exec.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(words.front().front(), '/') << "the savers run a program by its path: " << exec;

    const TemporaryFolder installed("saver_install");
    const auto install =
        runProcess(LEAFSHOW_CMAKE, {"-E", "env", "DESTDIR=" + installed.path(), LEAFSHOW_CMAKE, "--install", LEAFSHOW_BUILD_DIR});
    ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;

    const TestDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    HostWindow host(display.name(), 640, 480);
    const std::vector<Window> shownBefore = host.shownTopLevels();
    char id[32];
    std::snprintf(id, sizeof id, "0x%lX", host.id());

    ChildSetup setup;
    setup.program = installed.path() + words.front();
    setup.args.assign(words.begin() + 1, words.end());
    // What they pass on, besides their window (and this harness's sanitizer settings).
    // clang-format off
    const std::vector<std::string> passedOn = {"DISPLAY", "HOME", "PATH", "SESSION_MANAGER", "XAUTHORITY", "XAUTHLOCALHOSTNAME",
                                               "LANG", "LANGUAGE", "DBUS_SESSION_BUS_ADDRESS", "G_DEBUG", "LD_LIBRARY_PATH",
                                               "XDG_RUNTIME_DIR", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"};
    // clang-format on
    for (char** variable = environ; *variable; ++variable) {
        const std::string name(*variable, std::strcspn(*variable, "="));
        if (std::find(passedOn.begin(), passedOn.end(), name) == passedOn.end()) setup.environment.emplace_back(name, std::nullopt);
    }
    setup.environment.emplace_back("XSCREENSAVER_WINDOW", id);
    setup.output = Stream::null();
    setup.parentDeathSignal = SIGKILL;
    const std::vector<DisplayMemory> frames = testing::headlessFrames(1, 3000);
    const auto started = std::chrono::steady_clock::now();
    ChildProcess program(setup);

    const auto shows = [](const DisplayMemory& frame, const RgbImage& shown) {
        return shown.width == 640 && testing::rasterized(frame, {2, false}) == shown;
    };
    const std::optional<std::size_t> frame = frameShown(program, frames, 0, started, shows, [&host] { return host.pixels(); });
    EXPECT_TRUE(frame.has_value()) << "the window never showed a frame of the show";
    EXPECT_EQ(host.shownTopLevels(), shownBefore) << "a window of its own was shown";
    program.signal(SIGCONT);
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitForExit(10), 143) << program.finish().err;
    EXPECT_EQ(host.windowsInside(), 0u);
}

// A window that goes from under the show ends it in order, its screenshot
// written at the window's size: destroyed by another program (the
// program's own window, or the one it draws into) as if closed, exit status
// 0 and nothing said; the display's server gone, with 1 and the program's
// own line, not Xlib's.
TEST(Window, AWindowThatGoesEndsTheShowInOrder) {
    enum class Ending { DestroyIt, DestroyTheGiven, StopTheServer };
    const struct {
        const char* name;
        Ending ending;
    } cases[] = {{"its window destroyed", Ending::DestroyIt},
                 {"the window given destroyed", Ending::DestroyTheGiven},
                 {"the server gone", Ending::StopTheServer}};
    for (const auto& c : cases) {
        TestDisplay display;
        ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
        const TemporaryFolder folder("window");
        const std::string shot = folder / "shot.png";
        std::optional<HostWindow> host;
        std::vector<std::string> args = {"--window", "--screenshot", shot};
        if (c.ending != Ending::DestroyTheGiven) args.insert(args.end(), {"--scale", "1"});
        if (c.ending == Ending::DestroyTheGiven) {
            host.emplace(display.name(), 400, 300);
            char id[32];
            std::snprintf(id, sizeof id, "0x%lx", host->id());
            args.insert(args.end(), {"--window-id", id});
        }
        ChildSetup setup = onItsOwn(args);
        setup.error = Stream::captured();
        ChildProcess program(setup);
        if (host) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (host->windowsInside() == 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ASSERT_GT(host->windowsInside(), 0u) << c.name << ": nothing drawn into the window given";
        } else {
            // Gone before the server is: Xlib would end the test when its connection breaks.
            VirtualUser user(display.name());
            ASSERT_TRUE(user.findWindow("leafshow", 20)) << c.name << ": no window";
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (c.ending == Ending::DestroyIt) user.destroy();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (c.ending == Ending::DestroyTheGiven) host->destroy();
        if (c.ending == Ending::StopTheServer) display.stop();
        const std::optional<int> status = program.waitForExit(10);
        const ChildResult result = program.finish();
        ASSERT_TRUE(status.has_value()) << c.name << ": it did not end";
        const bool lost = c.ending == Ending::StopTheServer;
        EXPECT_EQ(*status, lost ? 1 : 0) << c.name << ": " << result.err;
        const std::string said = lost ? "leafshow: lost the X11 display '" + display.name() + "': its server closed the connection\n" : "";
        EXPECT_EQ(result.err, said) << c.name;
        const RgbImage screenshot = readPng(shot);
        EXPECT_EQ(screenshot.width, host ? 400 : 320) << c.name;
        EXPECT_EQ(screenshot.height, host ? 300 : 240) << c.name;
    }
}

// A window that is not there is the fault of a screen that cannot be opened.
TEST(Window, AWindowToDrawIntoThatIsNotThereIsReported) {
    const TestDisplay display(TestDisplay::kScreen, TestDisplay::Leaks::Checked);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const auto result = runProcess(leafshowBinary(), {"--window", "--window-id", "0x1fffffff"});
    EXPECT_EQ(result.exitStatus, 1);
    const std::string expected =
        "Illegal function call in openTextScreen\n"
        "cannot draw into window 0x1fffffff: X11 display '" +
        display.name() +
        "' has no such window\n"
        "Hit any key to return to system\n";
    EXPECT_EQ(result.err, expected);
}

// A --scale larger than the desktop opens at the largest that fits, and says
// so in one line naming --scale.
TEST(Window, ScaleLargerThanTheDesktopOpensTheLargestThatFits) {
    const TestDisplay display("1280x800x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const TemporaryFolder folder("window");
    const std::string shot = folder / "fitted.png";
    const auto result = runProcess(leafshowBinary(), {"--window", "--scale", "8", "--to", "20", "--screenshot", shot});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "leafshow: --scale 8 (2560x1920) does not fit the desktop (1280x800): opening at --scale 3 (960x720)\n");
    const RgbImage screenshot = readPng(shot);
    EXPECT_EQ(screenshot.width, 960);
    EXPECT_EQ(screenshot.height, 720);
}

}  // namespace
}  // namespace leafshow
