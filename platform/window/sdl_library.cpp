/*
 * Loads SDL's functions into a table once, and through that table finds the X11 display and window
 * behind an SDL window.
 */
#include "platform/window/sdl_library.h"

#include <type_traits>

#include "platform/window/run_time_library.h"

// Last: with X11 it brings Xlib's macros (None, Bool, Status...).
#include <SDL_syswm.h>

namespace leafshow {

const SdlLibrary* loadSdlLibrary(std::string& problem) {
    static const LoadedFunctions<SdlLibrary> loaded("libSDL2-2.0.so.0", "libSDL2", [](RunTimeLibrary& library, SdlLibrary& sdl) {
#define LEAFSHOW_SDL_LOAD(name) library.find(sdl.name, "SDL_" #name);
        LEAFSHOW_SDL_FUNCTIONS(LEAFSHOW_SDL_LOAD)
#undef LEAFSHOW_SDL_LOAD
        library.find(sdl.GetWindowWMInfo, "SDL_GetWindowWMInfo");
        // The header writes this pointer's type out by hand; a mismatch with SDL's own declaration
        // stops the build here.
        static_assert(std::is_same_v<decltype(sdl.GetWindowWMInfo), decltype(&::SDL_GetWindowWMInfo)>);
    });
    return loaded.get(problem);
}

std::optional<SdlX11Window> x11WindowOf(const SdlLibrary& sdl, SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL checks this version, so it must be set before the call.
    SDL_VERSION(&info.version);
    // The union's x11 member is valid only under the X11 subsystem.
    if (!window || !sdl.GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    return SdlX11Window{info.info.x11.display, info.info.x11.window};
}

}  // namespace leafshow
