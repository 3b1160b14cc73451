#include "platform/window/inner_window.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/quoting.h"
#include "platform/window/run_time_library.h"

// Last: Xlib's macros (None, Bool, Status...) would clash with the others.
#include <X11/Xlib.h>

namespace leafshow {

namespace {

// The Xlib functions used here, by their own names.
// clang-format off
#define LEAFSHOW_XLIB_FUNCTIONS(X)                                                                            \
    X(XCloseDisplay) X(XCreateSimpleWindow) X(XDestroyWindow) X(XFlush) X(XGetWindowAttributes)            \
    X(XMapWindow) X(XMoveWindow) X(XNextEvent) X(XOpenDisplay) X(XPending) X(XSelectInput)                 \
    X(XSetErrorHandler) X(XSetIOErrorHandler) X(XSetWindowBackground) X(XSync) X(XTranslateCoordinates)
// clang-format on

struct Xlib {
#define LEAFSHOW_XLIB_MEMBER(name) decltype(&::name) name = nullptr;
    LEAFSHOW_XLIB_FUNCTIONS(LEAFSHOW_XLIB_MEMBER)
#undef LEAFSHOW_XLIB_MEMBER
    // Since libX11 1.7; without it a broken connection ends the program, as before.
    decltype(&::XSetIOErrorExitHandler) XSetIOErrorExitHandler = nullptr;
};

// Loaded on the first call and kept for the rest of the run.
const Xlib* loadXlib(std::string& problem) {
    static const LoadedFunctions<Xlib> loaded("libX11.so.6", "libX11", [](RunTimeLibrary& library, Xlib& xlib) {
#define LEAFSHOW_XLIB_LOAD(name) library.find(xlib.name, #name);
        LEAFSHOW_XLIB_FUNCTIONS(LEAFSHOW_XLIB_LOAD)
#undef LEAFSHOW_XLIB_LOAD
        library.findIfThere(xlib.XSetIOErrorExitHandler, "XSetIOErrorExitHandler");
    });
    return loaded.get(problem);
}

// The code of the last X error on any of the process's connections (Xlib
// has one handler for them all), while the handler below is in place; and
// whether a connection broke.
int gLastError = 0;
bool gConnectionLost = false;

int noteError(Display*, XErrorEvent* error) {
    gLastError = error->error_code;
    return 0;
}

// Xlib calls the first when a connection breaks, then the connection's own
// exit handler, which ends the program unless it is replaced: with both
// returning, the connection only fails from then on.
int noteLost(Display*) {
    gConnectionLost = true;
    return 0;
}
void keepRunning(Display*, void*) {}

std::string displayName() {
    const char* name = std::getenv("DISPLAY");
    return quoted(name ? name : "");
}

// What the server said, on one line.
std::string oneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            if (!line.empty() && line.back() != ' ') line += ' ';
        } else {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// Opens the display DISPLAY names. A server that refuses the connection
// says why, and libxcb writes that to standard error with no name of its
// own, so standard error is taken meanwhile and the reason becomes part of
// the problem (and is passed on if the display opened after all). The
// program has no other thread yet, so nothing else is taken with it.
Display* openDisplay(const Xlib& x, std::string& problem) {
    int pipeFds[2] = {-1, -1};
    int savedError = -1;
    std::fflush(stderr);
    if (fcntl(STDERR_FILENO, F_GETFD) != -1 && pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) == 0) {
        savedError = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (savedError >= 0 && dup2(pipeFds[1], STDERR_FILENO) < 0) {
            close(savedError);
            savedError = -1;
        }
    }
    errno = 0;
    Display* display = x.XOpenDisplay(nullptr);
    const int connectError = errno;
    std::string said;
    if (savedError >= 0) {
        dup2(savedError, STDERR_FILENO);
        close(savedError);
        char buffer[512];
        for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(got));
    }
    if (pipeFds[0] >= 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
    }
    if (display) {
        if (!said.empty()) {
            const ssize_t passed = write(STDERR_FILENO, said.data(), said.size());
            static_cast<void>(passed);
        }
        return display;
    }
    const std::string reason = oneLine(said);
    if (!reason.empty()) {
        problem = "the X11 server at " + displayName() + " refused the connection: " + reason;
    } else if (connectError == ECONNREFUSED || connectError == ENOENT) {
        problem = "no X11 server answers at " + displayName() + " (" + std::strerror(connectError) + ")";
    } else {
        problem = "cannot connect to X11 display " + displayName();
        if (connectError != 0) problem += std::string(": ") + std::strerror(connectError);
    }
    return nullptr;
}

// Two parts are the same rectangle.
bool same(const PictureRect& a, const PictureRect& b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }

}  // namespace

struct InnerWindow::Connection {
    const Xlib* x = nullptr;
    Display* display = nullptr;
    XErrorHandler foundHandler = nullptr;
    XIOErrorHandler foundLostHandler = nullptr;
    Window outer = 0;
    Window root = 0;
    Window inner = 0;
    bool given = false;
    bool outerGone = false;
    // The outer window as last seen, and where the inner one was put.
    int outerWidth = 0;
    int outerHeight = 0;
    bool shown = false;
    PictureRect onScreen;
    PictureRect placed;

    // Looks at the outer window and the screen again: two round trips,
    // made only when an event says something changed.
    void look() {
        XWindowAttributes attributes{};
        if (!x->XGetWindowAttributes(display, outer, &attributes)) {
            outerGone = true;
            return;
        }
        XWindowAttributes screen{};
        x->XGetWindowAttributes(display, attributes.root, &screen);
        int left = 0, top = 0;
        Window child = 0;
        x->XTranslateCoordinates(display, outer, attributes.root, 0, 0, &left, &top, &child);
        outerWidth = attributes.width;
        outerHeight = attributes.height;
        shown = attributes.map_state == IsViewable;
        const int x0 = std::clamp(-left, 0, outerWidth), y0 = std::clamp(-top, 0, outerHeight);
        const int x1 = std::clamp(screen.width - left, 0, outerWidth), y1 = std::clamp(screen.height - top, 0, outerHeight);
        onScreen = {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
    }
};

InnerWindow::InnerWindow() = default;

InnerWindow::~InnerWindow() { close(); }

std::optional<std::string> InnerWindow::connect() {
    close();
    std::string problem;
    const Xlib* x = loadXlib(problem);
    if (!x) return "cannot load Xlib: " + problem;
    Display* display = openDisplay(*x, problem);
    if (!display) return problem;
    connection_ = std::make_unique<Connection>();
    Connection& c = *connection_;
    c.x = x;
    c.display = display;
    c.foundHandler = x->XSetErrorHandler(noteError);
    gLastError = 0;
    gConnectionLost = false;
    if (x->XSetIOErrorExitHandler) {
        c.foundLostHandler = x->XSetIOErrorHandler(noteLost);
        x->XSetIOErrorExitHandler(display, keepRunning, nullptr);
    }
    return std::nullopt;
}

void InnerWindow::watch(void* sdlDisplay) {
    if (connection_ && sdlDisplay && connection_->x->XSetIOErrorExitHandler) {
        connection_->x->XSetIOErrorExitHandler(static_cast<Display*>(sdlDisplay), keepRunning, nullptr);
    }
}

// The inner window takes the outer window's depth and visual, so SDL draws
// into it as it would into the outer one, and is shown at once: the outer
// window is already shown where its program wants it. Pixel 0 is black in
// every true-colour visual.
std::optional<std::string> InnerWindow::open(unsigned long outer, bool given) {
    if (!connection_) return std::string("not connected to the X11 display");
    Connection& c = *connection_;
    gLastError = 0;
    XWindowAttributes attributes{};
    if (!c.x->XGetWindowAttributes(c.display, outer, &attributes)) return "X11 display " + displayName() + " has no such window";
    c.outer = outer;
    c.root = attributes.root;
    c.given = given;
    c.x->XSelectInput(c.display, outer, StructureNotifyMask);
    c.x->XSelectInput(c.display, c.root, StructureNotifyMask);
    if (!given) c.x->XSetWindowBackground(c.display, outer, 0);
    c.look();
    const PictureRect part = c.onScreen.width > 0 && c.onScreen.height > 0 ? c.onScreen : PictureRect{0, 0, 1, 1};
    c.inner = c.x->XCreateSimpleWindow(c.display, outer, part.x, part.y, static_cast<unsigned>(part.width),
                                       static_cast<unsigned>(part.height), 0, 0, 0);
    c.placed = part;
    c.x->XMapWindow(c.display, c.inner);
    c.x->XSync(c.display, False);
    if (gLastError != 0) {
        const int error = gLastError;
        c.inner = 0;
        return "the X11 server refused it (error " + std::to_string(error) + ")";
    }
    return std::nullopt;
}

unsigned long InnerWindow::inner() const { return connection_ ? connection_->inner : 0; }

InnerWindow::Changes InnerWindow::takeChanges() {
    Changes changes;
    if (!connection_) return changes;
    Connection& c = *connection_;
    bool looked = false;
    while (!gConnectionLost && c.x->XPending(c.display) > 0) {
        XEvent event;
        c.x->XNextEvent(c.display, &event);
        switch (event.type) {
        case DestroyNotify: c.outerGone |= event.xdestroywindow.window == c.outer; break;
        case ConfigureNotify: looked |= event.xconfigure.window == c.outer || event.xconfigure.window == c.root; break;
        case MapNotify: looked |= event.xmap.window == c.outer; break;
        case UnmapNotify: looked |= event.xunmap.window == c.outer; break;
        case ReparentNotify: looked |= event.xreparent.window == c.outer; break;
        default: break;
        }
    }
    changes.lost = gConnectionLost;
    if (changes.lost) return changes;
    if (looked && !c.outerGone) {
        const PictureRect before = c.onScreen;
        const int width = c.outerWidth, height = c.outerHeight;
        const bool shown = c.shown;
        c.look();
        changes.moved = !same(before, c.onScreen) || width != c.outerWidth || height != c.outerHeight || shown != c.shown;
    }
    changes.gone = c.outerGone;
    return changes;
}

bool InnerWindow::lost() const { return connection_ && gConnectionLost; }

int InnerWindow::outerWidth() const { return connection_ ? connection_->outerWidth : 0; }
int InnerWindow::outerHeight() const { return connection_ ? connection_->outerHeight : 0; }
PictureRect InnerWindow::onScreen() const { return connection_ ? connection_->onScreen : PictureRect{}; }
bool InnerWindow::shown() const { return connection_ && connection_->shown && !connection_->outerGone; }

void InnerWindow::place() {
    if (!connection_ || gConnectionLost) return;
    Connection& c = *connection_;
    const PictureRect& part = c.onScreen;
    if (!c.inner || c.outerGone || part.width <= 0 || part.height <= 0) return;
    if (part.x != c.placed.x || part.y != c.placed.y) {
        c.x->XMoveWindow(c.display, c.inner, part.x, part.y);
        c.x->XFlush(c.display);
    }
    c.placed = part;
}

// The program's own outer window takes the inner one with it when SDL
// destroys it; a given one is left as it was found. The errors of a window
// that has gone already come while the handler is still this one's. A
// broken connection is only freed.
void InnerWindow::close() {
    if (!connection_) return;
    Connection& c = *connection_;
    if (!gConnectionLost) {
        if (c.inner && c.given && !c.outerGone) c.x->XDestroyWindow(c.display, c.inner);
        c.x->XSync(c.display, False);
    }
    c.x->XCloseDisplay(c.display);
    c.x->XSetErrorHandler(c.foundHandler);
    if (c.x->XSetIOErrorExitHandler) c.x->XSetIOErrorHandler(c.foundLostHandler);
    gConnectionLost = false;
    connection_.reset();
}

}  // namespace leafshow
