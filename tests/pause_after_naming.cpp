// Loaded into the program under test (LD_PRELOAD) to hold it at one moment
// of putting its files in place: once a rename has given a file the name
// LEAFSHOW_PAUSE_AFTER_NAMING says (as the program names it, relative to its
// folder), the program stops itself, as a slow or busy system might hold it
// there, until the test continues it. The first such rename only.
#include <dlfcn.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Declared here rather than through <stdio.h>, whose declaration is
// noexcept where this definition is not, which the compiler refuses.
extern "C" int renameat2(int oldFolder, const char* oldName, int newFolder, const char* newName, unsigned int flags) {
    using Rename = int (*)(int, const char*, int, const char*, unsigned int);
    static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
    static bool paused = false;
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    const int result = real(oldFolder, oldName, newFolder, newName, flags);
    const int error = errno;
    const char* awaited = std::getenv("LEAFSHOW_PAUSE_AFTER_NAMING");
    if (result == 0 && !paused && awaited && std::strcmp(newName, awaited) == 0) {
        paused = true;
        raise(SIGSTOP);
    }
    errno = error;
    return result;
}
