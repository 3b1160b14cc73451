#include "platform/window/foreign_window.h"

#include <cstdio>
#include <cstdlib>

#include "core/quoting.h"
#include "platform/window/run_time_library.h"

// Last: Xlib's macros (None, Bool, Status...) would clash with the others.
#include <X11/Xlib.h>

namespace leafshow {

namespace {

// The Xlib functions used here, by their own names.
// clang-format off
#define LEAFSHOW_XLIB_FUNCTIONS(X)                                                                            \
    X(XCloseDisplay) X(XCreateSimpleWindow) X(XDestroyWindow) X(XGetWindowAttributes) X(XMapWindow)        \
    X(XNextEvent) X(XOpenDisplay) X(XPending) X(XSelectInput) X(XSetErrorHandler) X(XSync)
// clang-format on

struct Xlib {
#define LEAFSHOW_XLIB_MEMBER(name) decltype(&::name) name = nullptr;
    LEAFSHOW_XLIB_FUNCTIONS(LEAFSHOW_XLIB_MEMBER)
#undef LEAFSHOW_XLIB_MEMBER
};

// Loaded on the first call and kept for the rest of the run.
const Xlib* loadXlib(std::string& problem) {
    static const LoadedFunctions<Xlib> loaded("libX11.so.6", "libX11", [](RunTimeLibrary& library, Xlib& xlib) {
#define LEAFSHOW_XLIB_LOAD(name) library.find(xlib.name, #name);
        LEAFSHOW_XLIB_FUNCTIONS(LEAFSHOW_XLIB_LOAD)
#undef LEAFSHOW_XLIB_LOAD
    });
    return loaded.get(problem);
}

// The code of the last X error on any of the process's connections (Xlib
// has one handler for them all), while the handler below is in place.
int gLastError = 0;

int noteError(Display*, XErrorEvent* error) {
    gLastError = error->error_code;
    return 0;
}

std::string windowName(std::uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(id));
    return text;
}

std::string displayName() {
    const char* name = std::getenv("DISPLAY");
    return quoted(name ? name : "");
}

}  // namespace

struct ForeignWindow::Connection {
    const Xlib* x = nullptr;
    Display* display = nullptr;
    XErrorHandler foundHandler = nullptr;
    Window given = 0;
    Window inner = 0;
    bool givenGone = false;
};

ForeignWindow::ForeignWindow() = default;

ForeignWindow::~ForeignWindow() { close(); }

// The inner window takes the given window's depth and visual, so SDL draws
// into it as it would into the given one, and is shown at once: the given
// window is already shown where its program wants it.
std::optional<std::string> ForeignWindow::open(std::uint32_t given) {
    close();
    const std::string cannot = "cannot draw into window " + windowName(given) + ": ";
    std::string problem;
    const Xlib* x = loadXlib(problem);
    if (!x) return cannot + "cannot load Xlib: " + problem;
    Display* display = x->XOpenDisplay(nullptr);
    if (!display) return cannot + "cannot open X11 display " + displayName();
    connection_ = std::make_unique<Connection>();
    Connection& c = *connection_;
    c.x = x;
    c.display = display;
    c.foundHandler = x->XSetErrorHandler(noteError);
    gLastError = 0;
    XWindowAttributes attributes{};
    if (!x->XGetWindowAttributes(display, given, &attributes)) {
        close();
        return cannot + "X11 display " + displayName() + " has no such window";
    }
    c.given = given;
    x->XSelectInput(display, given, StructureNotifyMask);
    c.inner = x->XCreateSimpleWindow(display, given, 0, 0, static_cast<unsigned>(attributes.width),
                                     static_cast<unsigned>(attributes.height), 0, 0, 0);
    x->XMapWindow(display, c.inner);
    x->XSync(display, False);
    if (gLastError != 0) {
        const int error = gLastError;
        close();
        return cannot + "the X11 server refused it (error " + std::to_string(error) + ")";
    }
    return std::nullopt;
}

unsigned long ForeignWindow::inner() const { return connection_ ? connection_->inner : 0; }

ForeignWindow::Changes ForeignWindow::takeChanges() {
    Changes changes;
    if (!connection_) return changes;
    Connection& c = *connection_;
    while (c.x->XPending(c.display) > 0) {
        XEvent event;
        c.x->XNextEvent(c.display, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == c.given) c.givenGone = true;
        if (event.type == ConfigureNotify && event.xconfigure.window == c.given) {
            changes.size = std::pair{event.xconfigure.width, event.xconfigure.height};
        }
    }
    changes.gone = c.givenGone;
    return changes;
}

// The errors of a window that has gone already (the given one took the
// inner one with it) come while the handler is still this one's.
void ForeignWindow::close() {
    if (!connection_) return;
    Connection& c = *connection_;
    if (c.inner && !c.givenGone) c.x->XDestroyWindow(c.display, c.inner);
    c.x->XSync(c.display, False);
    c.x->XCloseDisplay(c.display);
    c.x->XSetErrorHandler(c.foundHandler);
    connection_.reset();
}

}  // namespace leafshow
