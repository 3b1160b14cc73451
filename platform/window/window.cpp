#include "platform/window/window.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/palette.h"
#include "core/quoting.h"
#include "platform/posix/key_prompt.h"
#include "platform/window/sdl_library.h"
#include "platform/window/window_keys.h"

namespace leafshow {

namespace {

// The largest picture read back for a screenshot: more than any display
// shows, far less than a window stretched absurdly large would cost.
constexpr int kMostScreenshotSide = 16384;
constexpr std::int64_t kMostScreenshotPixels = std::int64_t{1} << 26;

// True when an OpenGL renderer draws on the processor (Mesa's llvmpipe and
// kin, as under Xvfb or in a virtual machine). Its threads and copies cost
// several times what SDL's own software renderer does for this picture.
bool drawsGlOnProcessor(const SdlLibrary& sdl, SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (sdl.GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(sdl.GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(0x1F01) : nullptr;  // GL_RENDERER, of the current context
    if (!name) return false;
    const std::string renderer_name(reinterpret_cast<const char*>(name));
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
        if (renderer_name.find(software) != std::string::npos) return true;
    }
    return false;
}

// SDL falls back to drivers that show nothing (offscreen, dummy) when there
// is no display; only a user who names one in SDL_VIDEODRIVER gets them.
bool showsNothing(const SdlLibrary& sdl, const char* driver) {
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return false;
    const char* asked = sdl.GetHint(SDL_HINT_VIDEODRIVER);
    return !asked || std::strstr(asked, driver) == nullptr;
}

bool hasDisplayName() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

std::string missingDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (x11 && *x11) return "no display to open a window on: cannot open X11 display " + quoted(x11);
    if (wayland && *wayland) return "no display to open a window on: cannot open Wayland display " + quoted(wayland);
    return "no display to open a window on: neither DISPLAY nor WAYLAND_DISPLAY is set";
}

// X11 is what SDL takes when DISPLAY is set, unless SDL_VIDEODRIVER names
// another driver.
bool drawsWithX11() {
    const char* x11 = std::getenv("DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return x11 && *x11 && (!driver || !*driver || std::strcmp(driver, "x11") == 0);
}

bool namesWayland() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland && *wayland;
}

std::string windowName(std::uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(id));
    return text;
}

}  // namespace

std::variant<std::size_t, std::string> screenshotBytes(int width, int height) {
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width <= 0 || height <= 0) return "the window has no picture to read back (it is " + size + ")";
    if (width > kMostScreenshotSide || height > kMostScreenshotSide || pixels > kMostScreenshotPixels) {
        return "the window is " + size + ", larger than a screenshot may be (" + std::to_string(kMostScreenshotSide) +
               " pixels a side and " + std::to_string(kMostScreenshotPixels) + " in all)";
    }
    return static_cast<std::size_t>(pixels) * 3;
}

WindowPlatform::WindowPlatform(const Font& font, WindowSettings settings)
    : font_(font), settings_(settings), rasterizer_(font, {1, true}) {}

WindowPlatform::~WindowPlatform() { closeTextScreen(); }

std::optional<Fault> WindowPlatform::failure(const std::string& what) {
    return Fault{kIllegalFunctionCall, "openTextScreen", what + ": " + sdl_->GetError()};
}

// Without --scale: the largest picture of scales 3, 2, 1 that fits the
// desktop (1 when its size is unknown). A scale asked for that does not fit
// gives way to the largest below it that does, and the user is told.
int WindowPlatform::firstScale() {
    SDL_Rect desktop;
    if (sdl_->GetDisplayUsableBounds(0, &desktop) != 0) return settings_.scale.value_or(1);
    const auto sizeAt = [this](int scale) { return pictureSize(font_, {scale, settings_.squarePixels}); };
    const auto fits = [&](int scale) { return sizeAt(scale).width <= desktop.w && sizeAt(scale).height <= desktop.h; };
    const int most = settings_.scale.value_or(3);
    int scale = most;
    while (scale > 1 && !fits(scale)) --scale;
    if (settings_.scale && scale != most && settings_.notice) {
        const auto size = [](PictureSize s) { return std::to_string(s.width) + "x" + std::to_string(s.height); };
        settings_.notice("--scale " + std::to_string(most) + " (" + size(sizeAt(most)) + ") does not fit the desktop (" +
                         std::to_string(desktop.w) + "x" + std::to_string(desktop.h) + "): opening at --scale " + std::to_string(scale) +
                         " (" + size(sizeAt(scale)) + ")");
    }
    return scale;
}

// Every step taken is undone by closeTextScreen when a later one fails.
std::optional<Fault> WindowPlatform::openTextScreen() {
    screen_.clear();
    std::optional<Fault> fault = openScreen();
    if (fault) closeTextScreen();
    return fault;
}

// On X11 the program's own connection is made before SDL starts (see
// inner_window.h): it also says why a display cannot be opened, which SDL
// would not, before SDL tries the next driver and its library complains of
// something else. Only with a Wayland display named too does a failed X11
// display give way to SDL's choice.
std::optional<Fault> WindowPlatform::openScreen() {
    // With neither display named (and no driver asked for) there is nothing
    // to open a window on; saying so before SDL starts also keeps the window
    // libraries from printing complaints of their own.
    if (!hasDisplayName() && !std::getenv("SDL_VIDEODRIVER")) return Fault{kIllegalFunctionCall, "openTextScreen", missingDisplay()};
    if (auto problem = signals_.claim(SignalCoverage::EndRequests)) return Fault{kIllegalFunctionCall, "openTextScreen", *problem};
    const std::string cannot = settings_.foreignWindow ? "cannot draw into window " + windowName(*settings_.foreignWindow) + ": "
                                                       : "no display to open a window on: ";
    std::optional<std::string> x11Problem;
    if (settings_.foreignWindow || drawsWithX11()) {
        x11Problem = inner_.connect();
        if (x11Problem && (settings_.foreignWindow || !namesWayland()))
            return Fault{kIllegalFunctionCall, "openTextScreen", cannot + *x11Problem};
        x11_ = !x11Problem;
    }
    if (settings_.foreignWindow) {
        if (auto problem = inner_.open(*settings_.foreignWindow, true))
            return Fault{kIllegalFunctionCall, "openTextScreen", cannot + *problem};
    }
    std::string problem;
    sdl_ = loadSdlLibrary(problem);
    if (!sdl_) return Fault{kIllegalFunctionCall, "openTextScreen", "cannot open a window without SDL 2: " + problem};
    // Signals are the program's; SDL would turn Ctrl+C into a close.
    sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl_->SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (x11_) sdl_->SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (sdl_->InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (x11Problem) return Fault{kIllegalFunctionCall, "openTextScreen", cannot + *x11Problem + ", nor a Wayland display"};
        return failure("no display to open a window on");
    }
    videoStarted_ = true;
    if (showsNothing(*sdl_, sdl_->GetCurrentVideoDriver())) {
        if (x11Problem) return Fault{kIllegalFunctionCall, "openTextScreen", cannot + *x11Problem + ", nor a Wayland display"};
        return Fault{kIllegalFunctionCall, "openTextScreen", missingDisplay()};
    }
    if (!settings_.foreignWindow) {
        if (auto refused = openOwnWindow()) return Fault{kIllegalFunctionCall, "openTextScreen", "cannot open a window: " + *refused};
    }
    if (!openWindow()) return failure(settings_.foreignWindow ? "cannot draw into the window given" : "cannot open a window");
    if (!renderer_) return failure("cannot draw in the window");
    if (x11_ && !sdlDisplay_) {
        if (const auto native = x11WindowOf(*sdl_, window_)) sdlDisplay_ = native->display;
        inner_.watch(sdlDisplay_);
    }
    sdl_->StartTextInput();
    if (settings_.anyInputEnds) sdl_->ShowCursor(SDL_DISABLE);
    if (!drawPicture()) return failure("cannot draw in the window");
    sdl_->RenderPresent(renderer_);
    openedNanos_ = RealClock::monotonicNanos();
    return std::nullopt;
}

// The program's own window, which takes the keyboard, the mouse and the
// window manager's requests (SDL's); on X11 its inner window is made in it
// as soon as SDL has shown it.
std::optional<std::string> WindowPlatform::openOwnWindow() {
    if (!openingSize_) openingSize_ = pictureSize(font_, {firstScale(), settings_.squarePixels});
    top_ = sdl_->CreateWindow("leafshow", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, openingSize_->width, openingSize_->height,
                              SDL_WINDOW_RESIZABLE);
    if (!top_) return std::string(sdl_->GetError());
    if (!x11_) return std::nullopt;
    const auto native = x11WindowOf(*sdl_, top_);
    if (!native) return std::string("SDL gives no X11 window");
    sdlDisplay_ = native->display;
    inner_.watch(sdlDisplay_);
    return inner_.open(native->window, false);
}

// The renderer SDL prefers, unless it is OpenGL drawn on the processor: then
// SDL's software renderer, straight to the window system (SDL_RENDER_DRIVER
// still overrides). False when no window opened. SDL never destroys a window
// it did not make, so the inner one survives the retry. The inner window is
// resizable to SDL so that setting its size never moves it too.
bool WindowPlatform::openWindow() {
    for (bool software : {false, true}) {
        if (software) sdl_->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (x11_) {
            window_ = sdl_->CreateWindowFrom(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(inner_.inner())));
            if (window_) sdl_->SetWindowResizable(window_, SDL_TRUE);
        } else {
            if (!top_ && openOwnWindow()) return false;
            window_ = top_;
        }
        if (!window_) return false;
        renderer_ = sdl_->CreateRenderer(window_, -1, software ? SDL_RENDERER_SOFTWARE : 0);
        if (software || !renderer_ || sdl_->GetHint(SDL_HINT_RENDER_DRIVER) || !drawsGlOnProcessor(*sdl_, renderer_)) return true;
        sdl_->DestroyRenderer(renderer_);
        sdl_->DestroyWindow(window_);
        if (window_ == top_) top_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
    }
    return true;
}

// The screenshot is drawn from the last frame computed, not read back, so
// it is there whether the window was shown, hidden, destroyed from outside
// or lost with its display. A window destroyed from outside, or lost with
// its display, is left to SDL as it is: taking it down, SDL would wait
// forever for the server to say it was hidden (it may still think it
// shown), and there is nothing left of it on the display to undo.
void WindowPlatform::closeTextScreen() {
    if (frameComputed_ && settings_.captureAtClose && !finalPicture_ && !captureProblem_) capturePicture();
    if (!displayLost_ && !windowGone_) {
        if (texture_) sdl_->DestroyTexture(texture_);
        if (renderer_) sdl_->DestroyRenderer(renderer_);
        if (window_ && window_ != top_) sdl_->DestroyWindow(window_);
        if (top_) sdl_->DestroyWindow(top_);
        if (videoStarted_) {
            sdl_->StopTextInput();
            sdl_->QuitSubSystem(SDL_INIT_VIDEO);
            sdl_->Quit();
        }
    }
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    top_ = nullptr;
    sdlDisplay_ = nullptr;
    videoStarted_ = false;
    drawn_.reset();
    // After SDL, whose handler of X errors hands them on to the inner window's.
    inner_.close();
    x11_ = false;
    signals_.release();
}

// Nothing is drawn while the window is minimised or unmapped, or has no
// part on the screen.
bool WindowPlatform::canBeSeen() const {
    if (!renderer_ || windowGone_ || displayLost_) return false;
    if (top_ && (sdl_->GetWindowFlags(top_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0) return false;
    if (!x11_) return true;
    const PictureRect part = inner_.onScreen();
    return inner_.shown() && part.width > 0 && part.height > 0;
}

// Draws the part of the window SDL draws into (on X11 the part on the
// screen) into a texture of its size, which is copied to it pixel for pixel;
// an unchanged screen in an unchanged window is not drawn again. False when
// no texture could be made for it.
bool WindowPlatform::drawPicture() {
    int width = 0, height = 0;
    sdl_->GetRendererOutputSize(renderer_, &width, &height);
    if (width <= 0 || height <= 0) return true;
    PictureRect part{0, 0, width, height};
    if (x11_) {
        part.x = inner_.onScreen().x;
        part.y = inner_.onScreen().y;
        windowWidth_ = inner_.outerWidth();
        windowHeight_ = inner_.outerHeight();
    } else {
        windowWidth_ = width;
        windowHeight_ = height;
    }
    const PictureRect& laidOut = scaler_.part();
    if (laidOut.x != part.x || laidOut.y != part.y || laidOut.width != width || laidOut.height != height || windowWidth_ != laidOutWidth_ ||
        windowHeight_ != laidOutHeight_) {
        scaler_.layOut(windowWidth_, windowHeight_, rasterizer_.nativeSize(), pictureSize(font_, {1, settings_.squarePixels}), part);
        laidOutWidth_ = windowWidth_;
        laidOutHeight_ = windowHeight_;
        drawn_.reset();
    }
    if (!texture_ || textureWidth_ != width || textureHeight_ != height) {
        if (texture_) sdl_->DestroyTexture(texture_);
        texture_ = sdl_->CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
        textureWidth_ = texture_ ? width : 0;
        textureHeight_ = texture_ ? height : 0;
        drawn_.reset();
        if (!texture_) return false;
    }
    if (!drawn_ || *drawn_ != screen_.memory()) {
        void* pixels = nullptr;
        int pitch = 0;
        if (sdl_->LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return false;
        scaler_.drawWords(rasterizer_.drawNative(screen_.memory()), static_cast<std::uint32_t*>(pixels),
                          static_cast<std::size_t>(pitch) / 4);
        sdl_->UnlockTexture(texture_);
        drawn_ = screen_.memory();
    }
    sdl_->RenderCopy(renderer_, texture_, nullptr, nullptr);
    return true;
}

void WindowPlatform::presentFrame() {
    frameComputed_ = true;
    if (!canBeSeen()) return;
    if (drawPicture()) sdl_->RenderPresent(renderer_);
}

// Draws the last frame computed at the window's last size, as the window
// shows it. A window too large for a screenshot is a problem to report, not
// memory to find.
void WindowPlatform::capturePicture() {
    if (!x11_ && renderer_ && !displayLost_) sdl_->GetRendererOutputSize(renderer_, &windowWidth_, &windowHeight_);
    else if (x11_ && inner_.outerWidth() > 0) {
        windowWidth_ = inner_.outerWidth();
        windowHeight_ = inner_.outerHeight();
    }
    WindowPicture picture{windowWidth_, windowHeight_, {}};
    const auto bytes = screenshotBytes(picture.width, picture.height);
    if (const auto* problem = std::get_if<std::string>(&bytes)) {
        captureProblem_ = *problem;
        return;
    }
    WindowScaler whole;
    whole.layOut(picture.width, picture.height, rasterizer_.nativeSize(), pictureSize(font_, {1, settings_.squarePixels}),
                 {0, 0, picture.width, picture.height});
    picture.rgb.resize(std::get<std::size_t>(bytes));
    whole.drawRgb(rasterizer_.drawNative(screen_.memory()), picture.rgb.data());
    finalPicture_ = std::move(picture);
}

// Sleeps until the next tick, or until a signal comes (to whichever of the
// process's threads); events wait for the key poll after it.
void WindowPlatform::waitForTick() {
    const std::int64_t nanos = clock_.nanosUntilNextTick();
    const timespec wait{static_cast<std::time_t>(nanos / 1000000000), static_cast<long>(nanos % 1000000000)};
    pollfd wake{signals_.wakeFd(), POLLIN, 0};
    if (ppoll(&wake, 1, &wait, nullptr) > 0) signals_.drainWake();
}

void WindowPlatform::toggleFullscreen() {
    const bool fullscreen = (sdl_->GetWindowFlags(top_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    sdl_->SetWindowFullscreen(top_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    sdl_->ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
}

void WindowPlatform::handleEvent(const SDL_Event& event) {
    if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        closeRequested_ = true;
        return;
    }
    if (settings_.anyInputEnds && endsScreensaver(event, RealClock::monotonicNanos() - openedNanos_)) {
        closeRequested_ = true;
        return;
    }
    // A window given is its program's to size.
    if (event.type == SDL_KEYDOWN && togglesFullscreen(event.key)) {
        if (!event.key.repeat && top_) toggleFullscreen();
        return;
    }
    // Keys that find the keyboard buffer full are lost, as on the PC, but
    // never Esc (the buffer keeps it in place of the newest key).
    for (const PolledKey& key : keysFromEvent(event)) keys_.put(key);
}

// The inner window follows the part of the outer one on the screen: SDL
// sets its size (and so knows it), then it is placed. An outer window
// destroyed by another program ends the show as a closed window does; a
// broken connection ends it with the problem said.
void WindowPlatform::followInnerWindow() {
    if (!x11_) return;
    const InnerWindow::Changes changes = inner_.takeChanges();
    if (changes.lost) {
        displayLost_ = true;
        const char* name = std::getenv("DISPLAY");
        endProblem_ = "lost the X11 display " + quoted(name ? name : "") + ": its server closed the connection";
        return;
    }
    if (changes.gone) {
        windowGone_ = closeRequested_ = true;
        return;
    }
    if (!changes.moved || !window_) return;
    const PictureRect part = inner_.onScreen();
    if (part.width > 0 && part.height > 0 && (part.width != textureWidth_ || part.height != textureHeight_)) {
        sdl_->SetWindowSize(window_, part.width, part.height);
    }
    inner_.place();
}

PolledKey WindowPlatform::pollKey() {
    if (const int signal = signals_.stopSignal()) return PolledKey::stop(128 + signal);
    followInnerWindow();
    SDL_Event event;
    while (!displayLost_ && (top_ || window_) && sdl_->PollEvent(&event)) {
        handleEvent(event);
        if (x11_ && inner_.lost()) followInnerWindow();
    }
    if (displayLost_) return PolledKey::stop(1);
    if (closeRequested_) return PolledKey::stop(0);
    return keys_.take().value_or(PolledKey::none());
}

// The window is gone by the time a fault is reported, so the key comes from
// the terminal the program was started from, if there is one: keys typed
// before are dropped, and the next one (Ctrl+C included) returns.
std::optional<int> WindowPlatform::awaitKeyAfterFault() { return awaitOneKeyOnTerminal(STDIN_FILENO); }

}  // namespace leafshow
