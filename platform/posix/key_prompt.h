// The wait after a fault report ("Hit any key to return to system") on the
// terminal the program was started from, shared by every real backend.
#pragma once

namespace leafshow {

// Drops keys typed so far on the terminal fd and waits for one new key (any
// key, Ctrl+C too, counts at once), the terminal's modes put back after it on
// every way out: a stop signal ends the wait, a crash restores them. Returns
// at once if fd is not a terminal.
void awaitOneKeyOnTerminal(int fd);

}  // namespace leafshow
