#include "platform/posix/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

namespace leafshow {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kEventSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// Ignored for the run: a recording into a pipe whose reader has gone fails
// its write (and says so at the end) instead of killing the process raw.
constexpr int kIgnoredSignals[] = {SIGPIPE};
constexpr std::size_t kHandledSignals =
    std::size(kStopSignals) + std::size(kEventSignals) + std::size(kCrashSignals) + std::size(kIgnoredSignals);

// What the handlers share with the owner.
volatile std::sig_atomic_t gStopSignal = 0;
volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gSuspendAsked = 0;
volatile std::sig_atomic_t gContinued = 0;
volatile std::sig_atomic_t gCrashRestoreArmed = 0;
bool gOwned = false;
int gWakeRead = -1;
int gWakeWrite = -1;
int gCrashOutputFd = -1;
int gCrashModesFd = -1;
termios gCrashModes{};
char gCrashBytes[256];
std::size_t gCrashByteCount = 0;

struct SavedAction {
    int signal;
    struct sigaction action;
};
SavedAction gSavedActions[kHandledSignals];
std::size_t gSavedCount = 0;
alignas(16) char gAlternateStack[64 * 1024];
stack_t gSavedStack{};
bool gStackInstalled = false;

void wake() {
    const int saved = errno;
    if (gWakeWrite >= 0) {
        [[maybe_unused]] const ssize_t n = write(gWakeWrite, "!", 1);
    }
    errno = saved;
}

void onStopSignal(int signal) {
    if (gStopSignal == 0) gStopSignal = signal;
    wake();
}

void onEventSignal(int signal) {
    if (signal == SIGWINCH) gResized = 1;
    else if (signal == SIGTSTP) gSuspendAsked = 1;
    else gContinued = 1;
    wake();
}

// Only async-signal-safe calls: write, tcsetattr, raise.
void onCrashSignal(int signal) {
    if (gCrashRestoreArmed) {
        if (gCrashOutputFd >= 0) {
            const char* rest = gCrashBytes;
            std::size_t left = gCrashByteCount;
            while (left > 0) {
                const ssize_t n = write(gCrashOutputFd, rest, left);
                if (n <= 0 && errno != EINTR) break;
                if (n > 0) rest += n, left -= static_cast<std::size_t>(n);
            }
        }
        tcsetattr(gCrashModesFd, TCSANOW, &gCrashModes);
    }
    raise(signal);  // SA_RESETHAND made the default action current
}

void installHandler(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigfillset(&action.sa_mask);
    if (gSavedCount == kHandledSignals) return;
    SavedAction& saved = gSavedActions[gSavedCount++];
    saved.signal = signal;
    sigaction(signal, &action, &saved.action);
}

bool openWakePipe() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    for (int fd : fds) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    gWakeRead = fds[0];
    gWakeWrite = fds[1];
    return true;
}

}  // namespace

// Crash handlers run on their own stack, so a stack overflow still restores
// the terminal. Stop handlers leave out SA_RESTART: a stop signal must cut
// short a write the terminal does not take, or the run would never see it.
std::optional<std::string> SignalOwner::claim() {
    if (owns_) return std::nullopt;
    if (gOwned) return std::string("the signals are handled by another part of the program already");
    if (!openWakePipe()) return std::string("no pipe for signals: ") + std::strerror(errno);
    gOwned = owns_ = true;
    gStopSignal = 0;
    gResized = 0;
    gSuspendAsked = 0;
    gContinued = 0;
    stack_t stack{};
    stack.ss_sp = gAlternateStack;
    stack.ss_size = sizeof gAlternateStack;
    gStackInstalled = sigaltstack(&stack, &gSavedStack) == 0;
    for (int signal : kStopSignals) installHandler(signal, onStopSignal, 0);
    for (int signal : kEventSignals) installHandler(signal, onEventSignal, SA_RESTART);
    for (int signal : kCrashSignals) installHandler(signal, onCrashSignal, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
    for (int signal : kIgnoredSignals) installHandler(signal, SIG_IGN, 0);
    return std::nullopt;
}

void SignalOwner::release() {
    if (!owns_) return;
    disarmCrashRestore();
    while (gSavedCount > 0) {
        const SavedAction& saved = gSavedActions[--gSavedCount];
        sigaction(saved.signal, &saved.action, nullptr);
    }
    if (gStackInstalled) sigaltstack(&gSavedStack, nullptr);
    gStackInstalled = false;
    close(gWakeRead);
    close(gWakeWrite);
    gWakeRead = gWakeWrite = -1;
    gOwned = owns_ = false;
}

int SignalOwner::stopSignal() const { return owns_ ? gStopSignal : 0; }

namespace {
bool takeFlag(volatile std::sig_atomic_t& flag) {
    if (!flag) return false;
    flag = 0;
    return true;
}
}  // namespace

bool SignalOwner::takeResized() { return owns_ && takeFlag(gResized); }
bool SignalOwner::takeSuspendAsked() { return owns_ && takeFlag(gSuspendAsked); }
bool SignalOwner::takeContinued() { return owns_ && takeFlag(gContinued); }

int SignalOwner::wakeFd() const { return owns_ ? gWakeRead : -1; }

void SignalOwner::drainWake() {
    if (!owns_) return;
    char buffer[64];
    while (read(gWakeRead, buffer, sizeof buffer) > 0) {
    }
}

void SignalOwner::armCrashRestore(int outputFd, std::string_view bytes, int modesFd, const termios& modes) {
    if (!owns_) return;
    gCrashRestoreArmed = 0;
    gCrashByteCount = std::min(bytes.size(), sizeof gCrashBytes - 1);
    // An empty view may have no data at all, which memcpy must not be given.
    if (gCrashByteCount > 0) std::memcpy(gCrashBytes, bytes.data(), gCrashByteCount);
    gCrashOutputFd = outputFd;
    gCrashModesFd = modesFd;
    gCrashModes = modes;
    gCrashRestoreArmed = 1;
}

void SignalOwner::disarmCrashRestore() { gCrashRestoreArmed = 0; }

void SignalOwner::stopProcess() {
    struct sigaction defaultAction {}, ours {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(SIGTSTP, &defaultAction, &ours);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    gContinued = 0;
}

}  // namespace leafshow
