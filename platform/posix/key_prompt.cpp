#include "platform/posix/key_prompt.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/signals.h"

namespace leafshow {

void awaitOneKeyOnTerminal(int fd) {
    termios found{};
    if (!isatty(fd) || tcgetattr(fd, &found) != 0) return;
    SignalOwner signals;
    if (signals.claim()) return;
    signals.armCrashRestore(-1, {}, fd, found);
    termios waiting = found;
    waiting.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    waiting.c_cc[VMIN] = 1;
    waiting.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSAFLUSH, &waiting);
    while (signals.stopSignal() == 0) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {signals.wakeFd(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[0].revents) break;
        signals.drainWake();
    }
    tcsetattr(fd, TCSAFLUSH, &found);
}

}  // namespace leafshow
