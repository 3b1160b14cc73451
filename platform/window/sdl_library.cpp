#include "platform/window/sdl_library.h"

#include "platform/window/run_time_library.h"

namespace leafshow {

const SdlLibrary* loadSdlLibrary(std::string& problem) {
    static const LoadedFunctions<SdlLibrary> loaded("libSDL2-2.0.so.0", "libSDL2", [](RunTimeLibrary& library, SdlLibrary& sdl) {
#define LEAFSHOW_SDL_LOAD(name) library.find(sdl.name, "SDL_" #name);
        LEAFSHOW_SDL_FUNCTIONS(LEAFSHOW_SDL_LOAD)
#undef LEAFSHOW_SDL_LOAD
    });
    return loaded.get(problem);
}

}  // namespace leafshow
