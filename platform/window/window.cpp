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

PictureRect letterbox(int areaWidth, int areaHeight, int aspectWidth, int aspectHeight) {
    PictureRect rect;
    if (static_cast<std::int64_t>(areaWidth) * aspectHeight <= static_cast<std::int64_t>(areaHeight) * aspectWidth) {
        rect.width = areaWidth;
        rect.height = static_cast<int>(static_cast<std::int64_t>(areaWidth) * aspectHeight / aspectWidth);
    } else {
        rect.height = areaHeight;
        rect.width = static_cast<int>(static_cast<std::int64_t>(areaHeight) * aspectWidth / aspectHeight);
    }
    rect.x = (areaWidth - rect.width) / 2;
    rect.y = (areaHeight - rect.height) / 2;
    return rect;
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

// A window of another program is an X11 one, and its inner window is made
// before SDL starts (see foreign_window.h).
std::optional<Fault> WindowPlatform::openScreen() {
    // With neither display named (and no driver asked for) there is nothing
    // to open a window on; saying so before SDL starts also keeps the window
    // libraries from printing complaints of their own.
    if (!hasDisplayName() && !std::getenv("SDL_VIDEODRIVER")) return Fault{kIllegalFunctionCall, "openTextScreen", missingDisplay()};
    if (auto problem = signals_.claim(SignalCoverage::EndRequests)) return Fault{kIllegalFunctionCall, "openTextScreen", *problem};
    if (settings_.foreignWindow) {
        if (auto problem = foreign_.open(*settings_.foreignWindow)) return Fault{kIllegalFunctionCall, "openTextScreen", *problem};
    }
    std::string problem;
    sdl_ = loadSdlLibrary(problem);
    if (!sdl_) return Fault{kIllegalFunctionCall, "openTextScreen", "cannot open a window without SDL 2: " + problem};
    // Signals are the program's; SDL would turn Ctrl+C into a close.
    sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl_->SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (settings_.foreignWindow) sdl_->SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (sdl_->InitSubSystem(SDL_INIT_VIDEO) != 0) return failure("no display to open a window on");
    videoStarted_ = true;
    if (showsNothing(*sdl_, sdl_->GetCurrentVideoDriver())) return Fault{kIllegalFunctionCall, "openTextScreen", missingDisplay()};
    if (!openWindow()) return failure(settings_.foreignWindow ? "cannot draw into the window given" : "cannot open a window");
    if (!renderer_) return failure("cannot draw in the window");
    const PictureSize native = rasterizer_.nativeSize();
    texture_ = sdl_->CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, native.width, native.height);
    if (!texture_) return failure("cannot draw in the window");
    sdl_->SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    texturePixels_.resize(static_cast<std::size_t>(native.width) * static_cast<std::size_t>(native.height));
    sdl_->StartTextInput();
    if (settings_.anyInputEnds) sdl_->ShowCursor(SDL_DISABLE);
    uploadScreen();
    drawPicture();
    sdl_->RenderPresent(renderer_);
    openedNanos_ = RealClock::monotonicNanos();
    return std::nullopt;
}

// The renderer SDL prefers, unless it is OpenGL drawn on the processor: then
// SDL's software renderer, straight to the window system (SDL_RENDER_DRIVER
// still overrides). False when no window opened. SDL never destroys a window
// it did not make, so the inner one in a window given survives the retry.
bool WindowPlatform::openWindow() {
    const bool foreign = settings_.foreignWindow.has_value();
    const PictureSize size = foreign ? PictureSize{} : pictureSize(font_, {firstScale(), settings_.squarePixels});
    for (bool software : {false, true}) {
        if (software) sdl_->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (foreign) {
            window_ = sdl_->CreateWindowFrom(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(foreign_.inner())));
        } else {
            window_ = sdl_->CreateWindow("leafshow", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                                         SDL_WINDOW_RESIZABLE);
        }
        if (!window_) return false;
        renderer_ = sdl_->CreateRenderer(window_, -1, software ? SDL_RENDERER_SOFTWARE : 0);
        if (software || !renderer_ || sdl_->GetHint(SDL_HINT_RENDER_DRIVER) || !drawsGlOnProcessor(*sdl_, renderer_)) return true;
        sdl_->DestroyRenderer(renderer_);
        sdl_->DestroyWindow(window_);
        renderer_ = nullptr;
        window_ = nullptr;
    }
    return true;
}

void WindowPlatform::closeTextScreen() {
    if (renderer_ && framePresented_ && settings_.captureAtClose && !finalPicture_) capturePicture();
    if (texture_) sdl_->DestroyTexture(texture_);
    if (renderer_) sdl_->DestroyRenderer(renderer_);
    if (window_) sdl_->DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (videoStarted_) {
        sdl_->StopTextInput();
        sdl_->QuitSubSystem(SDL_INIT_VIDEO);
        sdl_->Quit();
        videoStarted_ = false;
    }
    // After SDL, whose handler of X errors hands them on to the inner window's.
    foreign_.close();
    signals_.release();
}

// Draws display memory into the texture, one texel per native pixel; an
// unchanged screen is not drawn again.
void WindowPlatform::uploadScreen() {
    if (uploaded_ && *uploaded_ == screen_.memory()) return;
    const IndexedImage& native = rasterizer_.drawNative(screen_.memory());
    for (std::size_t i = 0; i < native.pixels.size(); ++i) texturePixels_[i] = kCgaPalette[native.pixels[i]];
    sdl_->UpdateTexture(texture_, nullptr, texturePixels_.data(), native.width * 4);
    uploaded_ = screen_.memory();
}

// Black bars around the largest picture of the right shape that fits. Only
// the bars are cleared, since the picture covers the rest.
void WindowPlatform::drawPicture() {
    int width = 0, height = 0;
    sdl_->GetRendererOutputSize(renderer_, &width, &height);
    const PictureSize shape = pictureSize(font_, {1, settings_.squarePixels});
    const PictureRect rect = letterbox(width, height, shape.width, shape.height);
    const SDL_Rect picture{rect.x, rect.y, rect.width, rect.height};
    // Left or top bar, then right or bottom bar.
    const SDL_Rect bars[2] = {
        rect.x > 0 ? SDL_Rect{0, 0, rect.x, height} : SDL_Rect{0, 0, width, rect.y},
        rect.x > 0 ? SDL_Rect{rect.x + rect.width, 0, width - rect.x - rect.width, height}
                   : SDL_Rect{0, rect.y + rect.height, width, height - rect.y - rect.height},
    };
    sdl_->SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    for (const SDL_Rect& bar : bars) {
        if (bar.w > 0 && bar.h > 0) sdl_->RenderFillRect(renderer_, &bar);
    }
    sdl_->RenderCopy(renderer_, texture_, nullptr, &picture);
}

void WindowPlatform::presentFrame() {
    if (!renderer_) return;
    uploadScreen();
    drawPicture();
    sdl_->RenderPresent(renderer_);
    framePresented_ = true;
}

// Draws the last frame once more and reads it back before it is presented,
// since what a presented buffer holds afterwards is undefined. A window too
// large to read back is a problem to report, not memory to find.
void WindowPlatform::capturePicture() {
    WindowPicture picture;
    if (sdl_->GetRendererOutputSize(renderer_, &picture.width, &picture.height) != 0) {
        captureProblem_ = std::string("cannot tell the window's size: ") + sdl_->GetError();
        return;
    }
    const auto bytes = screenshotBytes(picture.width, picture.height);
    if (const auto* problem = std::get_if<std::string>(&bytes)) {
        captureProblem_ = *problem;
        return;
    }
    drawPicture();
    picture.rgb.resize(std::get<std::size_t>(bytes));
    if (sdl_->RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, picture.rgb.data(), picture.width * 3) != 0) {
        captureProblem_ = std::string("cannot read the window's picture back: ") + sdl_->GetError();
        return;
    }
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
    const bool fullscreen = (sdl_->GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    sdl_->SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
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
        if (!event.key.repeat && !settings_.foreignWindow) toggleFullscreen();
        return;
    }
    // Keys that find the keyboard buffer full are lost, as on the PC, but
    // never Esc (the buffer keeps it in place of the newest key).
    for (const PolledKey& key : keysFromEvent(event)) keys_.put(key);
}

// The inner window in one given follows its size (SDL resizes it, and so
// knows its size); a window given that its program has destroyed ends the
// show as a closed window does.
void WindowPlatform::followForeignWindow() {
    const ForeignWindow::Changes changes = foreign_.takeChanges();
    if (changes.gone) closeRequested_ = true;
    else if (changes.size && window_) sdl_->SetWindowSize(window_, changes.size->first, changes.size->second);
}

PolledKey WindowPlatform::pollKey() {
    if (const int signal = signals_.stopSignal()) return PolledKey::stop(128 + signal);
    followForeignWindow();
    SDL_Event event;
    while (window_ && sdl_->PollEvent(&event)) handleEvent(event);
    if (closeRequested_) return PolledKey::stop(0);
    return keys_.take().value_or(PolledKey::none());
}

// The window is gone by the time a fault is reported, so the key comes from
// the terminal the program was started from, if there is one: keys typed
// before are dropped, and the next one (Ctrl+C included) returns.
std::optional<int> WindowPlatform::awaitKeyAfterFault() { return awaitOneKeyOnTerminal(STDIN_FILENO); }

}  // namespace leafshow
