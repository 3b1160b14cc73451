/*
 * Waits for one key by polling the terminal, without reading it. Signals are claimed first, then
 * the modes are changed, and the loop handles suspends, continues and wake-ups until a key, a
 * hangup or a stop signal. The modes found at the start are then restored.
 */
#include "platform/posix/key_prompt.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/signals.h"

namespace leafshow {

namespace {

// Back as found; from the background too, so a stop there cannot keep the
// terminal in the prompt's modes.
void restoreModes(int fd, int when, const termios& found) {
    const TerminalChangesFromBackground allowed;
    tcsetattr(fd, when, &found);
}

}  // namespace

std::optional<int> awaitOneKeyOnTerminal(int fd) {
    termios found{};
    if (!isatty(fd) || tcgetattr(fd, &found) != 0) return std::nullopt;
    SignalOwner signals;
    if (signals.claim()) return std::nullopt;
    // Armed before the modes change, so no crash falls in between.
    signals.armCrashRestore(-1, {}, {}, fd, found);
    termios waiting = found;
    waiting.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    waiting.c_cc[VMIN] = 1;
    waiting.c_cc[VTIME] = 0;
    signals.enterModes(fd, TCSAFLUSH, waiting);
    bool hungUp = false;
    while (signals.stopSignal() == 0) {
        if (const int stop = signals.takeSuspendAsked()) {
            restoreModes(fd, TCSANOW, found);
            signals.stopProcess(stop);
            // TCSANOW, unlike the first TCSAFLUSH, keeps a key typed meanwhile.
            signals.enterModes(fd, TCSANOW, waiting);
        }
        // Whoever stopped the process may have changed the modes.
        if (signals.takeContinued()) signals.enterModes(fd, TCSANOW, waiting);
        // Polling wakeFd too lets a signal that lands after the checks above end the wait.
        pollfd fds[2] = {{fd, POLLIN, 0}, {signals.wakeFd(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[0].revents) {
            hungUp = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
            break;
        }
        signals.drainWake();
    }
    // The key was never read; the flush discards it, so the next reader of the terminal does not
    // get it.
    restoreModes(fd, TCSAFLUSH, found);
    if (signals.stopSignal() != 0) return 128 + signals.stopSignal();
    if (hungUp) return 128 + SIGHUP;
    return std::nullopt;
}

}  // namespace leafshow
