// On X11, SDL draws into a window of the program's own made inside the
// window shown (the outer one): the program's top-level window, or the one
// another program gives it to draw into (a desktop screensaver's,
// XSCREENSAVER_WINDOW, or the one --window-id names). The inner window
// covers only the part of the outer one that is on the screen, so what is
// drawn, and the memory it is drawn in, never exceed the screen however large
// the outer window is made; it follows the outer window as it is moved and
// resized, and knows when it is hidden and when it is destroyed.
//
// SDL takes no events from a window it did not make, so it learns the inner
// window's size only by setting the size itself: the inner window is sized
// through SDL and placed from here. A given window is never moved, resized,
// closed or otherwise changed, and its input (keys, clicks) stays its
// program's; the program's own window keeps its input too (SDL's), since the
// inner one takes none.
//
// Xlib is loaded at run time, as SDL is (SDL loads the same library). While
// connected, X errors are noted and let pass instead of ending the program
// as Xlib's default does: a window may be destroyed by another program at
// any moment, and drawing into a window that has just gone must not kill the
// program before it sees that it has gone. A connection that breaks (the X
// server gone) is noted too, on SDL's connection as on this one, instead of
// ending the program from inside Xlib.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/window/window_scaler.h"

namespace leafshow {

class InnerWindow {
public:
    InnerWindow();
    ~InnerWindow();
    InnerWindow(const InnerWindow&) = delete;
    InnerWindow& operator=(const InnerWindow&) = delete;

    // Connects to the display DISPLAY names and takes Xlib's handlers of
    // errors. Called before SDL starts, so that SDL's handler of X errors
    // hands them on to this one's. Returns why the display cannot be opened,
    // as the server answered or as the connection failed; nothing is left
    // open then.
    std::optional<std::string> connect();
    // Makes the inner window inside outer over its part on the screen, shown.
    // A given window is another program's; the program's own is given a
    // black background for whatever the inner one does not cover. Returns the
    // problem when there is no such window.
    std::optional<std::string> open(unsigned long outer, bool given);
    // Takes SDL's connection to the same display under the same care: when
    // the server goes, it is noted, not the end of the program.
    void watch(void* sdlDisplay);
    // The inner window's id, for SDL_CreateWindowFrom; 0 when not open.
    unsigned long inner() const;

    // What happened since the last call.
    struct Changes {
        bool gone = false;   // the outer window was destroyed (the inner one with it)
        bool lost = false;   // the connection to the X server broke
        bool moved = false;  // the outer window's size, place or state, or the screen's size, changed
    };
    Changes takeChanges();
    // The connection broke (noticed on SDL's or this one).
    bool lost() const;
    // The outer window's size, and its part on the screen in its own
    // coordinates (empty when none is).
    int outerWidth() const;
    int outerHeight() const;
    PictureRect onScreen() const;
    // False while the outer window is not mapped (minimised, or unmapped).
    bool shown() const;
    // Moves the inner window to the part on the screen; its size is SDL's to set.
    void place();

    // Destroys the inner window and puts back the handlers found. Safe to call
    // more than once.
    void close();

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace leafshow
