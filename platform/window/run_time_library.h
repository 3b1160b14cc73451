// A shared library opened when it is first needed rather than linked: SDL 2
// and Xlib, which a headless or terminal run never maps. Each user lists the
// functions it calls in a table of pointers; this fills it.
#pragma once

#include <dlfcn.h>

#include <string>

namespace leafshow {

class RunTimeLibrary {
public:
    // Opens fileName ("libSDL2-2.0.so.0") for good; shortName ("libSDL2")
    // names it in problems.
    RunTimeLibrary(const char* fileName, const char* shortName) : handle_(dlopen(fileName, RTLD_NOW | RTLD_LOCAL)), shortName_(shortName) {
        if (!handle_) problem_ = dlerror();
    }

    // Points function at the library's symbol; the first one missing (or a
    // library that did not open) is the problem.
    template <typename Function>
    void find(Function& function, const char* symbol) {
        // dlsym gives an object pointer; POSIX guarantees it converts to the function's type.
        function = handle_ ? reinterpret_cast<Function>(dlsym(handle_, symbol)) : nullptr;
        if (!function && problem_.empty()) problem_ = shortName_ + " has no " + symbol;
    }

    // The same for a function that older versions of the library lack:
    // missing, it stays null and is no problem.
    template <typename Function>
    void findIfThere(Function& function, const char* symbol) {
        function = handle_ ? reinterpret_cast<Function>(dlsym(handle_, symbol)) : nullptr;
    }

    // Empty once the library is open and every function asked for was found.
    const std::string& problem() const { return problem_; }

private:
    void* handle_;
    std::string shortName_;
    std::string problem_;
};

// A library's table of functions, filled once: fill(library, functions)
// finds each of them.
template <typename Functions>
class LoadedFunctions {
public:
    template <typename Fill>
    LoadedFunctions(const char* fileName, const char* shortName, Fill fill) {
        RunTimeLibrary library(fileName, shortName);
        fill(library, functions_);
        problem_ = library.problem();
    }

    // The table, or null and the problem.
    const Functions* get(std::string& problem) const {
        problem = problem_;
        return problem_.empty() ? &functions_ : nullptr;
    }

private:
    Functions functions_;
    std::string problem_;
};

}  // namespace leafshow
