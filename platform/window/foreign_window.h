// The window another program gives this one to draw into: a desktop
// screensaver's (XSCREENSAVER_WINDOW) or the one --window-id names.
//
// SDL draws into a window of the program's own made inside it, never into
// the given window itself: SDL takes no events from a window it did not
// make, so it learns a new size only by setting the size itself, and the
// given window must never be resized. The inner window covers the given
// one; when the given window changes size, the inner one is set to match,
// through SDL. The given window is never moved, resized, closed or otherwise
// changed, and its input (keys, clicks) stays its program's.
//
// Xlib is loaded at run time, as SDL is (SDL loads the same library). While
// the inner window lives, X errors are noted and let pass instead of ending
// the program as Xlib's default does: the host may destroy its window at any
// moment, and drawing into a window that has just gone must not kill the
// program before it sees that it has gone.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace leafshow {

class ForeignWindow {
public:
    ForeignWindow();
    ~ForeignWindow();
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    // Makes the inner window on the display DISPLAY names, shown. Called
    // before SDL starts, so that SDL's handler of X errors hands them on to
    // this one's. Returns the problem when there is no such window or
    // display; nothing is left open then.
    std::optional<std::string> open(std::uint32_t given);
    // The inner window's id, for SDL_CreateWindowFrom; 0 when not open.
    unsigned long inner() const;
    // What happened to the given window since the last call.
    struct Changes {
        bool gone = false;                        // destroyed (it takes the inner one with it)
        std::optional<std::pair<int, int>> size;  // its new width and height
    };
    Changes takeChanges();
    // Destroys the inner window and puts back the handler of X errors found.
    // Safe to call more than once.
    void close();

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace leafshow
