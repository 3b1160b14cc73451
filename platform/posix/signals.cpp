#include "platform/posix/signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

namespace leafshow {

namespace {

// Asked to end, or a limit reached: the run ends in order. QUIT, XCPU and
// XFSZ would dump core by default, but none is a fault of the program: QUIT
// is a request (Ctrl+\ is a key while the show runs), and at a CPU or file
// size limit the system still lets the process end on its own (XCPU comes
// each second until the hard limit, a write past the size limit fails).
// clang-format off
constexpr int kEndSignals[] = {
    SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// clang-format on
constexpr int kSuspendSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int kEventSignals[] = {SIGWINCH, SIGCONT};
// Faults of the program itself (SYS: a system call refused, TRAP: a
// breakpoint): nothing more may run, and a core dump is what they are for.
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP};
// Ignored for the run: a recording into a pipe whose reader has gone fails
// its write (and says so at the end) instead of killing the process raw.
constexpr int kIgnoredSignals[] = {SIGPIPE};

// What the handlers share with the owner.
volatile std::sig_atomic_t gStopSignal = 0;
volatile std::sig_atomic_t gSuspendSignal = 0;
volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gContinued = 0;
volatile std::sig_atomic_t gCrashRestoreArmed = 0;
volatile std::sig_atomic_t gWriteUnderWay = 0;
bool gOwned = false;
int gWakeRead = -1;
int gWakeWrite = -1;
int gCrashOutputFd = -1;
int gCrashModesFd = -1;
termios gCrashModes{};
struct CrashBytes {
    char bytes[256];
    std::size_t count = 0;
    void set(std::string_view from) {
        count = std::min(from.size(), sizeof bytes - 1);
        if (count > 0) std::memcpy(bytes, from.data(), count);
    }
};
CrashBytes gCrashCutShort, gCrashRestore;

// The actions found at claim, by signal number.
struct sigaction gSavedActions[NSIG];
bool gSaved[NSIG];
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

void onEndSignal(int signal) {
    if (gStopSignal == 0) gStopSignal = signal;
    wake();
}

void onSuspendSignal(int signal) {
    gSuspendSignal = signal;
    wake();
}

void onEventSignal(int signal) {
    if (signal == SIGWINCH) gResized = 1;
    else gContinued = 1;
    wake();
}

// Only async-signal-safe calls: write, tcsetattr, raise.
void writeCrashBytes(const CrashBytes& what) {
    const char* rest = what.bytes;
    std::size_t left = what.count;
    while (left > 0) {
        const ssize_t n = write(gCrashOutputFd, rest, left);
        if (n <= 0 && errno != EINTR) break;
        if (n > 0) rest += n, left -= static_cast<std::size_t>(n);
    }
}

// Every signal is blocked in here (SIGTTOU too, so the modes go back even
// from the background).
void onCrashSignal(int signal) {
    if (gCrashRestoreArmed) {
        if (gCrashOutputFd >= 0) {
            if (gWriteUnderWay) writeCrashBytes(gCrashCutShort);
            writeCrashBytes(gCrashRestore);
        }
        tcsetattr(gCrashModesFd, TCSANOW, &gCrashModes);
    }
    raise(signal);  // SA_RESETHAND made the default action current
}

enum class WhenIgnored { Take, Leave };

void installHandler(int signal, void (*handler)(int), int flags, WhenIgnored whenIgnored = WhenIgnored::Take) {
    if (signal <= 0 || signal >= NSIG || gSaved[signal]) return;
    if (whenIgnored == WhenIgnored::Leave) {
        struct sigaction found {};
        if (sigaction(signal, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigfillset(&action.sa_mask);
    gSaved[signal] = sigaction(signal, &action, &gSavedActions[signal]) == 0;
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

bool takeFlag(volatile std::sig_atomic_t& flag) {
    if (!flag) return false;
    flag = 0;
    return true;
}

}  // namespace

std::vector<int> endRequestSignals() {
    std::vector<int> signals(std::begin(kEndSignals), std::end(kEndSignals));
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
    return signals;
}

// Crash handlers run on their own stack, so a stack overflow still restores
// the terminal. End and stop handlers leave out SA_RESTART: the signal must
// cut short a write the terminal does not take, or a read the system refuses
// a process in the background (it would send SIGTTIN again at each restart),
// or the run would never see it.
std::optional<std::string> SignalOwner::claim(SignalCoverage coverage) {
    if (owns_) return std::nullopt;
    if (gOwned) return std::string("the signals are handled by another part of the program already");
    if (!openWakePipe()) return std::string("no pipe for signals: ") + std::strerror(errno);
    gOwned = owns_ = true;
    gStopSignal = 0;
    gSuspendSignal = 0;
    gResized = 0;
    gContinued = 0;
    gWriteUnderWay = 0;
    stack_t stack{};
    stack.ss_sp = gAlternateStack;
    stack.ss_size = sizeof gAlternateStack;
    gStackInstalled = sigaltstack(&stack, &gSavedStack) == 0;
    if (coverage == SignalCoverage::EndRequestsAndPipe) {
        for (int signal : endRequestSignals()) installHandler(signal, onEndSignal, 0, WhenIgnored::Leave);
        installHandler(SIGPIPE, onEndSignal, 0, WhenIgnored::Leave);
        return std::nullopt;
    }
    // A file size limit whose signal the user's shell ignores asks for the
    // write past it to fail instead (EFBIG), and the run to say so.
    for (int signal : endRequestSignals())
        installHandler(signal, onEndSignal, 0, signal == SIGXFSZ ? WhenIgnored::Leave : WhenIgnored::Take);
    if (coverage == SignalCoverage::EndRequests) return std::nullopt;
    for (int signal : kSuspendSignals) installHandler(signal, onSuspendSignal, 0);
    for (int signal : kEventSignals) installHandler(signal, onEventSignal, SA_RESTART);
    for (int signal : kCrashSignals) installHandler(signal, onCrashSignal, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
    for (int signal : kIgnoredSignals) installHandler(signal, SIG_IGN, 0);
    return std::nullopt;
}

void SignalOwner::release() {
    if (!owns_) return;
    disarmCrashRestore();
    for (int signal = 1; signal < NSIG; ++signal) {
        if (gSaved[signal]) sigaction(signal, &gSavedActions[signal], nullptr);
        gSaved[signal] = false;
    }
    if (gStackInstalled) sigaltstack(&gSavedStack, nullptr);
    gStackInstalled = false;
    close(gWakeRead);
    close(gWakeWrite);
    gWakeRead = gWakeWrite = -1;
    gOwned = owns_ = false;
}

int SignalOwner::stopSignal() const { return owns_ ? gStopSignal : 0; }
int SignalOwner::received() { return gOwned ? gStopSignal : 0; }

int SignalOwner::takeSuspendAsked() {
    if (!owns_) return 0;
    const int signal = gSuspendSignal;
    if (signal != 0) gSuspendSignal = 0;
    return signal;
}

bool SignalOwner::suspendPending() const { return owns_ && gSuspendSignal != 0; }
bool SignalOwner::takeResized() { return owns_ && takeFlag(gResized); }
bool SignalOwner::takeContinued() { return owns_ && takeFlag(gContinued); }

int SignalOwner::wakeFd() const { return owns_ ? gWakeRead : -1; }

void SignalOwner::drainWake() {
    if (!owns_) return;
    char buffer[64];
    while (read(gWakeRead, buffer, sizeof buffer) > 0) {}
}

void SignalOwner::armCrashRestore(int outputFd, std::string_view cutShortBytes, std::string_view bytes, int modesFd, const termios& modes) {
    if (!owns_) return;
    gCrashRestoreArmed = 0;
    gCrashCutShort.set(cutShortBytes);
    gCrashRestore.set(bytes);
    gCrashOutputFd = outputFd;
    gCrashModesFd = modesFd;
    gCrashModes = modes;
    gCrashRestoreArmed = 1;
}

void SignalOwner::disarmCrashRestore() {
    gCrashRestoreArmed = 0;
    gWriteUnderWay = 0;
}

void SignalOwner::setWriteUnderWay(bool underWay) { gWriteUnderWay = underWay ? 1 : 0; }

int SignalOwner::enterModes(int fd, int when, const termios& modes) {
    struct sigaction defaultAction {};
    struct sigaction ours {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    if (owns_) sigaction(SIGTTOU, &defaultAction, &ours);
    int result;
    do result = tcsetattr(fd, when, &modes);
    while (result != 0 && errno == EINTR);
    if (owns_) sigaction(SIGTTOU, &ours, nullptr);
    return result;
}

bool SignalOwner::stopProcess(int stopSignal) {
    struct sigaction defaultAction {};
    struct sigaction ours {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    gContinued = 0;
    sigaction(stopSignal, &defaultAction, &ours);
    raise(stopSignal);
    sigaction(stopSignal, &ours, nullptr);
    // SIGCONT's handler has run by the time raise returns.
    return takeFlag(gContinued);
}

TerminalChangesFromBackground::TerminalChangesFromBackground() {
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &old);
    wasBlocked_ = sigismember(&old, SIGTTOU) == 1;
}

TerminalChangesFromBackground::~TerminalChangesFromBackground() {
    if (wasBlocked_) return;
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_UNBLOCK, &ttou, nullptr);
}

}  // namespace leafshow
