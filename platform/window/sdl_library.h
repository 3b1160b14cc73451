// SDL2, loaded only when a window is opened: the headless and terminal runs
// then never map SDL and the dozens of libraries it needs, which would cost
// every start several milliseconds and megabytes.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>

struct SDL_SysWMinfo;  // SDL_syswm.h, which brings Xlib's macros with it

namespace leafshow {

// The SDL functions the window calls, by their names without "SDL_".
// clang-format off
#define LEAFSHOW_SDL_FUNCTIONS(X)                                                                                    \
    X(CreateRenderer) X(CreateTexture) X(CreateWindow) X(CreateWindowFrom) X(DestroyRenderer) X(DestroyTexture)      \
    X(DestroyWindow) X(GL_GetProcAddress) X(GetCurrentVideoDriver) X(GetDisplayUsableBounds) X(GetError) X(GetHint) \
    X(GetRendererInfo) X(GetRendererOutputSize) X(GetWindowFlags) X(InitSubSystem)                                 \
    X(LockTexture) X(PollEvent) X(PumpEvents) X(Quit) X(QuitSubSystem) X(RenderCopy) X(RenderPresent) X(SetHint)    \
    X(SetWindowFullscreen) X(SetWindowResizable) X(SetWindowSize) X(ShowCursor) X(StartTextInput)                   \
    X(StopTextInput) X(UnlockTexture)
// clang-format on

struct SdlLibrary {
#define LEAFSHOW_SDL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
    LEAFSHOW_SDL_FUNCTIONS(LEAFSHOW_SDL_MEMBER)
#undef LEAFSHOW_SDL_MEMBER
    SDL_bool (*GetWindowWMInfo)(SDL_Window*, SDL_SysWMinfo*) = nullptr;
};

// The library, loaded on the first call and kept for the rest of the run;
// nullptr when it cannot be loaded, with problem saying why.
const SdlLibrary* loadSdlLibrary(std::string& problem);

// An SDL window as X11 knows it: SDL's connection to the display (a
// Display*) and the window's id. Nothing when SDL draws it otherwise.
struct SdlX11Window {
    void* display = nullptr;
    unsigned long window = 0;
};
std::optional<SdlX11Window> x11WindowOf(const SdlLibrary& sdl, SDL_Window* window);

}  // namespace leafshow
