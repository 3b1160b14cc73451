// SDL2, loaded only when a window is opened: the headless and terminal runs
// then never map SDL and the dozens of libraries it needs, which would cost
// every start several milliseconds and megabytes.
#pragma once

#include <SDL.h>

#include <string>

namespace leafshow {

// The SDL functions the window calls, by their names without "SDL_".
// clang-format off
#define LEAFSHOW_SDL_FUNCTIONS(X)                                                                                    \
    X(CreateRenderer) X(CreateTexture) X(CreateWindow) X(CreateWindowFrom) X(DestroyRenderer) X(DestroyTexture)      \
    X(DestroyWindow) X(GL_GetProcAddress) X(GetCurrentVideoDriver) X(GetDisplayUsableBounds) X(GetError) X(GetHint) \
    X(GetRendererInfo) X(GetRendererOutputSize) X(GetWindowFlags) X(InitSubSystem) X(PollEvent) X(Quit)             \
    X(QuitSubSystem) X(RenderCopy) X(RenderFillRect) X(RenderPresent) X(RenderReadPixels) X(SetHint)                \
    X(SetRenderDrawColor) X(SetTextureScaleMode) X(SetWindowFullscreen) X(SetWindowSize) X(ShowCursor)             \
    X(StartTextInput)                                                                                                \
    X(StopTextInput) X(UpdateTexture)
// clang-format on

struct SdlLibrary {
#define LEAFSHOW_SDL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
    LEAFSHOW_SDL_FUNCTIONS(LEAFSHOW_SDL_MEMBER)
#undef LEAFSHOW_SDL_MEMBER
};

// The library, loaded on the first call and kept for the rest of the run;
// nullptr when it cannot be loaded, with problem saying why.
const SdlLibrary* loadSdlLibrary(std::string& problem);

}  // namespace leafshow
