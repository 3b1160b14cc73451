// Whether two descriptors reach one terminal.
#pragma once

namespace leafshow {

// Whether fd is the terminal terminalFd is, however it was reached
// (/dev/tty, /dev/stdout, /proc/self/fd/1 or the terminal's own name).
bool isSameTerminal(int fd, int terminalFd);

}  // namespace leafshow
