#include "platform/window/sdl_library.h"

#include <dlfcn.h>

namespace leafshow {

namespace {

struct LoadedSdl {
    SdlLibrary functions;
    std::string problem;  // empty once every function is found
};

LoadedSdl load() {
    LoadedSdl loaded;
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        loaded.problem = dlerror();
        return loaded;
    }
    // dlsym gives an object pointer; POSIX guarantees it converts to the function's type.
#define LEAFSHOW_SDL_LOAD(name)                                                                              \
    loaded.functions.name = reinterpret_cast<decltype(loaded.functions.name)>(dlsym(library, "SDL_" #name)); \
    if (!loaded.functions.name && loaded.problem.empty()) loaded.problem = "libSDL2 has no SDL_" #name;
    LEAFSHOW_SDL_FUNCTIONS(LEAFSHOW_SDL_LOAD)
#undef LEAFSHOW_SDL_LOAD
    return loaded;
}

}  // namespace

const SdlLibrary* loadSdlLibrary(std::string& problem) {
    static const LoadedSdl loaded = load();
    problem = loaded.problem;
    return loaded.problem.empty() ? &loaded.functions : nullptr;
}

}  // namespace leafshow
