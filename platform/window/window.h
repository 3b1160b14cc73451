// The text screen in a window (SDL2): the picture drawn from display memory
// by the shared rasterizer, stretched with nearest-neighbour sampling to the
// largest picture of its shape (4:3 with the 8x8 font) that fits, black
// bars around it. Alt+Enter and F11 switch to the full screen and back.
//
// Frames follow the real clock's ticks: the wait sleeps until the next tick,
// and each frame is presented once, without waiting for the display's
// vertical retrace. What is drawn is only what can be seen: on X11 the part
// of the window on the screen (see inner_window.h), scaled here and copied
// to the window pixel for pixel; while the window is minimised or unmapped,
// nothing (the clock goes on, and the frames are computed).
//
// Given another program's X11 window (a desktop screensaver's), it draws
// into that window at its size instead, following it when it is resized,
// and never switches it to the full screen. A request to end (SIGTERM, as a
// screensaver host sends, and the others the terminal takes) ends the run
// in order, with exit status 128 + the signal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/keyboard_buffer.h"
#include "core/machine.h"
#include "platform/posix/real_clock.h"
#include "platform/posix/signals.h"
#include "platform/window/inner_window.h"
#include "platform/window/window_scaler.h"
#include "render/rasterizer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace leafshow {

struct SdlLibrary;

struct WindowSettings {
    bool squarePixels = false;
    // The picture's first size, or the largest below it that fits the
    // desktop; without one, the largest of 1..3 that fits.
    std::optional<int> scale;
    bool captureAtClose = false;  // draw the last frame at the window's size for a screenshot
    // As a screensaver: any key, a click, or moving the mouse once the first
    // second is over ends the show with exit status 0; the pointer is hidden.
    // In a window given, the keys and the mouse are its program's.
    bool anyInputEnds = false;
    // Another program's X11 window to draw into, instead of opening one.
    std::optional<std::uint32_t> foreignWindow;
    // Told what the user should know that is no fault (the scale asked for
    // does not fit the desktop), as one line.
    std::function<void(const std::string&)> notice;
};

// The last frame computed, as the window shows it at its size.
struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // packed red, green, blue
};

class WindowPlatform final : public Platform {
public:
    // The font must outlive the platform.
    WindowPlatform(const Font& font, WindowSettings settings);
    ~WindowPlatform() override;
    WindowPlatform(const WindowPlatform&) = delete;
    WindowPlatform& operator=(const WindowPlatform&) = delete;

    // Without a display to open a window on, the fault's second line says why.
    std::optional<Fault> openTextScreen() override;
    void closeTextScreen() override;
    void presentFrame() override;
    float readClock() override { return clock_.reading(); }
    void waitForTick() override;
    // Closing the window, or its being destroyed, ends the program at once,
    // with exit status 0; losing the display, with 1 (see endProblem).
    PolledKey pollKey() override;
    std::optional<int> awaitKeyAfterFault() override;

    // After closeTextScreen, with captureAtClose: the last frame computed at
    // the window's last size, or the problem that kept it from being drawn.
    const std::optional<WindowPicture>& finalPicture() const { return finalPicture_; }
    const std::optional<std::string>& captureProblem() const { return captureProblem_; }
    // What ended the show that was no one's choice (the display went away).
    const std::optional<std::string>& endProblem() const { return endProblem_; }

private:
    std::optional<Fault> openScreen();
    std::optional<Fault> failure(const std::string& what);
    int firstScale();
    bool openWindow();
    std::optional<std::string> openOwnWindow();
    bool canBeSeen() const;
    bool drawPicture();
    void handleEvent(const SDL_Event& event);
    void followInnerWindow();
    void toggleFullscreen();
    void capturePicture();

    const Font& font_;
    WindowSettings settings_;
    Rasterizer rasterizer_;
    RealClock clock_;
    SignalOwner signals_;
    InnerWindow inner_;                       // on X11, the window SDL draws into, inside the one shown
    bool x11_ = false;                        // inner_ is in use
    std::optional<PictureSize> openingSize_;  // the size the window opens at, worked out once
    std::int64_t openedNanos_ = 0;
    const SdlLibrary* sdl_ = nullptr;  // loaded when the window opens
    SDL_Window* top_ = nullptr;        // the program's own window, taking its events; none in a window given
    SDL_Window* window_ = nullptr;     // the window drawn into: inner_'s, or top_ itself without X11
    void* sdlDisplay_ = nullptr;       // SDL's connection to the X11 display
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;  // the part drawn, at its size
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    WindowScaler scaler_;
    int laidOutWidth_ = 0;  // the window's size the scaler is laid out for
    int laidOutHeight_ = 0;
    std::optional<DisplayMemory> drawn_;  // what the texture shows, at the scaler's layout
    int windowWidth_ = 0;                 // the window's size as last seen, for the screenshot
    int windowHeight_ = 0;
    bool videoStarted_ = false;
    bool frameComputed_ = false;
    bool closeRequested_ = false;
    bool windowGone_ = false;
    bool displayLost_ = false;
    KeyboardBuffer keys_;  // what the window's keyboard typed, waiting its turn
    std::optional<WindowPicture> finalPicture_;
    std::optional<std::string> captureProblem_;
    std::optional<std::string> endProblem_;
};

// The bytes of a packed RGB screenshot of a window of this size, or why it
// cannot be taken: no picture at all, or a window so large (a window can be
// stretched to 30000x30000) that its picture would take gigabytes.
std::variant<std::size_t, std::string> screenshotBytes(int width, int height);

}  // namespace leafshow
