// The process's signals while a backend has the terminal. One owner at a time
// holds them: a second claim is refused, since the handlers and what they
// share (flags, the self-pipe, what a crash restores) exist once per process.
//
// Handlers only set flags and write a byte to the self-pipe, which wakes a
// wait sleeping in poll. A crash (SEGV, ABRT, BUS, FPE, ILL) is the exception:
// its handler writes the armed restore bytes and puts the armed terminal
// modes back with async-signal-safe calls, on its own stack, then dies of it.
#pragma once

#include <termios.h>

#include <optional>
#include <string>
#include <string_view>

namespace leafshow {

class SignalOwner {
public:
    SignalOwner() = default;
    ~SignalOwner() { release(); }
    SignalOwner(const SignalOwner&) = delete;
    SignalOwner& operator=(const SignalOwner&) = delete;

    // Installs the handlers and opens the self-pipe. Returns the problem when
    // another owner holds them or there is no pipe; nothing is installed then.
    std::optional<std::string> claim();
    // Puts back the handlers found at claim. Safe to call when not owning.
    void release();
    bool owns() const { return owns_; }

    // The first terminating signal that came (TERM, HUP, INT, QUIT), or 0.
    int stopSignal() const;
    // Each true once per signal come since the last call.
    bool takeResized();
    bool takeSuspendAsked();
    bool takeContinued();

    // Readable when a signal came; drainWake empties it.
    int wakeFd() const;
    void drainWake();

    // What a crash restores: bytes written to outputFd (none when it is -1)
    // and modes set on modesFd. The bytes are copied; at most 255 are kept.
    void armCrashRestore(int outputFd, std::string_view bytes, int modesFd, const termios& modes);
    void disarmCrashRestore();

    // Stops the process as the default action of SIGTSTP would, with the
    // handler back in place once it is continued.
    void stopProcess();

private:
    bool owns_ = false;
};

}  // namespace leafshow
