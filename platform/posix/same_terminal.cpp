#include "platform/posix/same_terminal.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace leafshow {

bool isSameTerminal(int fd, int terminalFd) {
    if (!isatty(fd) || !isatty(terminalFd)) return false;
    // /dev/tty is a device of its own: the terminal behind it is what the
    // system tells.
    unsigned int device = 0, terminalDevice = 0;
    if (ioctl(fd, TIOCGDEV, &device) == 0 && ioctl(terminalFd, TIOCGDEV, &terminalDevice) == 0) return device == terminalDevice;
    struct stat status {
    }, terminalStatus{};
    return fstat(fd, &status) == 0 && fstat(terminalFd, &terminalStatus) == 0 && status.st_rdev == terminalStatus.st_rdev;
}

}  // namespace leafshow
