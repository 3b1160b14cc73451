// The process's signals, held by one owner at a time (a backend, or a
// headless run writing files), since the handlers and what they share exist
// once per process. A handler only sets a flag and wakes poll through the
// self-pipe; what the owner does not cover keeps its action.
//   every coverage: the requests to end and the limits (endRequestSignals())
//     end the run in order, then exit 128 + N; an XFSZ ignored at start stays
//     ignored, so a write past the limit fails instead of killing;
//   EndRequestsAndPipe: PIPE too, so outputs are removed, never left half
//     written; whatever was ignored at start stays so (nohup's HUP);
//   Everything: the stops too, handed back as their default would; PIPE is
//     ignored; the program's own faults (kCrashSignals) put the terminal back
//     from the handler, then die of the signal for the system's status and core.
#pragma once

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace leafshow {

// Which signals an owner takes (see above).
enum class SignalCoverage { EndRequests, EndRequestsAndPipe, Everything };

// The signals whose default action ends the process and that a run answers
// by ending in order with 128+N, the real-time ones included. Faults of the
// program (SEGV and the like) are not among them.
std::vector<int> endRequestSignals();

class SignalOwner {
public:
    SignalOwner() = default;
    ~SignalOwner() { release(); }
    SignalOwner(const SignalOwner&) = delete;
    SignalOwner& operator=(const SignalOwner&) = delete;

    // Installs the handlers and opens the self-pipe. Returns the problem when
    // another owner holds them or there is no pipe; nothing is installed then.
    std::optional<std::string> claim(SignalCoverage coverage = SignalCoverage::Everything);
    // Puts back the handlers found at claim. Safe to call when not owning.
    void release();
    bool owns() const { return owns_; }

    // The first signal come that asks the process to end, or 0.
    int stopSignal() const;
    // The same, for code that ends in order when its run's owner was asked
    // to end but holds no owner itself (a write cut short by the signal);
    // 0 while nobody owns the signals.
    static int received();
    // The stop signal (TSTP, TTIN or TTOU) come since the last call, or 0.
    int takeSuspendAsked();
    // A stop signal has come and not been taken yet.
    bool suspendPending() const;
    // Each true once per signal come since the last call.
    bool takeResized();
    bool takeContinued();

    // Readable when a signal came; drainWake empties it.
    int wakeFd() const;
    void drainWake();

    // What a crash restores: bytes written to outputFd (none when it is -1),
    // preceded by cutShortBytes while a write is under way, and modes set on
    // modesFd. The bytes are copied; at most 255 of each are kept.
    void armCrashRestore(int outputFd, std::string_view cutShortBytes, std::string_view bytes, int modesFd, const termios& modes);
    void disarmCrashRestore();
    // Marks the stretch in which output the terminal may have taken in part
    // is being written.
    void setWriteUnderWay(bool underWay);

    // Sets the terminal's modes as a program in the foreground does: from
    // the background the system stops the process (SIGTTOU's default action)
    // until it is brought to the foreground, and then the modes are set.
    // Returns what tcsetattr returns.
    int enterModes(int fd, int when, const termios& modes);

    // Stops the process as the default action of the stop signal would, with
    // the handler back in place once it is continued. False when the system
    // would not stop it (an orphaned process group ignores stop signals).
    bool stopProcess(int stopSignal);

private:
    bool owns_ = false;
};

// While it lives, this process may change the terminal and write to it from
// the background (SIGTTOU is blocked, so the system lets it through): the
// terminal can be handed back even when another job has taken it.
class TerminalChangesFromBackground {
public:
    TerminalChangesFromBackground();
    ~TerminalChangesFromBackground();
    TerminalChangesFromBackground(const TerminalChangesFromBackground&) = delete;
    TerminalChangesFromBackground& operator=(const TerminalChangesFromBackground&) = delete;

private:
    bool wasBlocked_ = false;
};

}  // namespace leafshow
