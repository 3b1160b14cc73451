// The text screen in a window (SDL2): the picture drawn from display memory
// by the shared rasterizer, stretched with nearest-neighbour sampling to the
// largest picture of its shape (4:3 with the 8x8 font) that fits, black
// bars around it. Alt+Enter and F11 switch to the full screen and back.
//
// Frames follow the real clock's ticks: the wait sleeps until the next tick,
// and each frame is presented once, without waiting for the display's
// vertical retrace.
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
#include "platform/window/foreign_window.h"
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
    bool captureAtClose = false;  // read the last picture back for a screenshot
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

// What the window showed last, as the renderer had it.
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
    // Closing the window ends the program at once, with exit status 0.
    PolledKey pollKey() override;
    std::optional<int> awaitKeyAfterFault() override;

    // After closeTextScreen, with captureAtClose: the last picture shown, or
    // the problem that kept it from being read back.
    const std::optional<WindowPicture>& finalPicture() const { return finalPicture_; }
    const std::optional<std::string>& captureProblem() const { return captureProblem_; }

private:
    std::optional<Fault> openScreen();
    std::optional<Fault> failure(const std::string& what);
    int firstScale();
    bool openWindow();
    void drawPicture();
    void uploadScreen();
    void handleEvent(const SDL_Event& event);
    void followForeignWindow();
    void toggleFullscreen();
    void capturePicture();

    const Font& font_;
    WindowSettings settings_;
    Rasterizer rasterizer_;
    RealClock clock_;
    SignalOwner signals_;
    ForeignWindow foreign_;  // the window SDL draws into, inside the one given
    std::int64_t openedNanos_ = 0;
    const SdlLibrary* sdl_ = nullptr;  // loaded when the window opens
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool videoStarted_ = false;
    bool framePresented_ = false;
    bool closeRequested_ = false;
    std::optional<DisplayMemory> uploaded_;  // what the texture shows
    std::vector<std::uint32_t> texturePixels_;
    KeyboardBuffer keys_;  // what the window's keyboard typed, waiting its turn
    std::optional<WindowPicture> finalPicture_;
    std::optional<std::string> captureProblem_;
};

// The largest picture of a shape (aspectWidth:aspectHeight) that fits an
// area, centred in it.
struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
};
PictureRect letterbox(int areaWidth, int areaHeight, int aspectWidth, int aspectHeight);

// The bytes of a packed RGB screenshot of a window of this size, or why it
// cannot be taken: no picture at all, or a window so large (a window can be
// stretched to 30000x30000) that reading it back would take gigabytes.
std::variant<std::size_t, std::string> screenshotBytes(int width, int height);

}  // namespace leafshow
