// The wait after a fault report ("Hit any key to return to system") on the
// terminal the program was started from, shared by every real backend.
#pragma once

#include <optional>

namespace leafshow {

// Drops keys typed so far on the terminal fd and waits for one new key (any
// key, Ctrl+C too, counts at once), the terminal's modes put back after it on
// every way out. Signals act as they do while the show runs: one that asks
// the process to end ends the wait, and its exit status (128 + the signal)
// is returned; a stop signal hands the terminal back and stops the process,
// and the wait goes on once it is continued; a crash restores the modes.
// The terminal going away ends the wait as SIGHUP would (128 + SIGHUP),
// whether or not the signal comes. Returns nothing at once if fd is not a
// terminal, and after a key.
std::optional<int> awaitOneKeyOnTerminal(int fd);

}  // namespace leafshow
