#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

namespace leafshow {

namespace {

constexpr const char* kEnterSequence = kTerminalEnterSequence;
constexpr const char* kRestoreSequence = kTerminalRestoreSequence;
// A crash can come in the middle of a frame's escape sequence: CAN ends it.
constexpr char kCrashRestoreSequence[] = "\x18\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";

// Keys decoded ahead of the frame loop; past this, input stays in the terminal.
constexpr std::size_t kPlentyOfKeys = 16;

// How long the restore may wait for a terminal that does not take output.
constexpr std::int64_t kRestoreWaitNanos = 1'000'000'000;

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kEventSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// Ignored for the run: a recording into a pipe whose reader has gone fails
// its write (and says so at the end) instead of killing the process raw.
constexpr int kIgnoredSignals[] = {SIGPIPE};
constexpr std::size_t kHandledSignals =
    std::size(kStopSignals) + std::size(kEventSignals) + std::size(kCrashSignals) + std::size(kIgnoredSignals);

// What the handlers share with the program: flags they set, the self-pipe
// they write to wake a sleeping wait, and what the crash path restores.
volatile std::sig_atomic_t gStopSignal = 0;
volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gSuspendAsked = 0;
volatile std::sig_atomic_t gContinued = 0;
volatile std::sig_atomic_t gCrashRestoreArmed = 0;
int gWakeRead = -1;
int gWakeWrite = -1;
int gCrashOutputFd = -1;
int gCrashModesFd = -1;
termios gCrashModes{};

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
            const char* rest = kCrashRestoreSequence;
            std::size_t left = sizeof kCrashRestoreSequence - 1;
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
    if (gWakeRead >= 0) return true;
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

void drainWakePipe() {
    char buffer[64];
    while (read(gWakeRead, buffer, sizeof buffer) > 0) {
    }
}

// Handlers for every signal the run answers; the previous ones come back
// with uninstallSignalHandlers. Crash handlers run on their own stack, so a
// stack overflow still restores the terminal.
bool installSignalHandlers() {
    if (!openWakePipe()) return false;
    gStopSignal = 0;
    gResized = 0;
    gSuspendAsked = 0;
    gContinued = 0;
    stack_t stack{};
    stack.ss_sp = gAlternateStack;
    stack.ss_size = sizeof gAlternateStack;
    gStackInstalled = sigaltstack(&stack, &gSavedStack) == 0;
    // No SA_RESTART: a stop signal must cut short a write the terminal does
    // not take, or the run would never get to see it.
    for (int signal : kStopSignals) installHandler(signal, onStopSignal, 0);
    for (int signal : kEventSignals) installHandler(signal, onEventSignal, SA_RESTART);
    for (int signal : kCrashSignals) installHandler(signal, onCrashSignal, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
    for (int signal : kIgnoredSignals) installHandler(signal, SIG_IGN, 0);
    return true;
}

void uninstallSignalHandlers() {
    while (gSavedCount > 0) {
        const SavedAction& saved = gSavedActions[--gSavedCount];
        sigaction(saved.signal, &saved.action, nullptr);
    }
    if (gStackInstalled) sigaltstack(&gSavedStack, nullptr);
    gStackInstalled = false;
    if (gWakeRead >= 0) {
        close(gWakeRead);
        close(gWakeWrite);
        gWakeRead = gWakeWrite = -1;
    }
}

void armCrashRestore(int outputFd, int modesFd, const termios& modes) {
    gCrashOutputFd = outputFd;
    gCrashModesFd = modesFd;
    gCrashModes = modes;
    gCrashRestoreArmed = 1;
}

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
}

}  // namespace

TerminalColours detectTerminalColours(const char* colorterm, const char* term) {
    const std::string ct = colorterm ? colorterm : "";
    const std::string t = term ? term : "";
    if (ct == "truecolor" || ct == "24bit" || t.find("direct") != std::string::npos) return TerminalColours::TrueColour;
    if (t.find("256col") != std::string::npos) return TerminalColours::Palette256;
    return TerminalColours::Ansi16;
}

bool terminalCannotShowColour(const char* term) { return term == nullptr || *term == 0 || std::strcmp(term, "dumb") == 0; }

TerminalPlatform::TerminalPlatform(TerminalSettings settings)
    : settings_(settings),
      renderer_(settings.colours.value_or(detectTerminalColours(std::getenv("COLORTERM"), std::getenv("TERM"))), settings.narrow),
      decoder_(settings.escapeWaitNanos) {}

TerminalPlatform::~TerminalPlatform() { closeTextScreen(); }

std::optional<Fault> TerminalPlatform::checkTerminal() const {
    if (!isatty(settings_.outputFd)) return Fault{kIllegalFunctionCall, "openTextScreen", "standard output is not a terminal"};
    const char* term = std::getenv("TERM");
    if (terminalCannotShowColour(term)) {
        return Fault{kIllegalFunctionCall, "openTextScreen",
                     std::string("the terminal cannot show colour (TERM is ") + (term && *term ? "dumb" : "not set") + ")"};
    }
    return std::nullopt;
}

std::optional<Fault> TerminalPlatform::openTextScreen() {
    screen_.clear();
    if (opened_) return std::nullopt;
    if (auto fault = checkTerminal()) return fault;
    keyboardIsTerminal_ = isatty(settings_.inputFd) != 0;
    modesFd_ = keyboardIsTerminal_ ? settings_.inputFd : settings_.outputFd;
    if (tcgetattr(modesFd_, &savedModes_) != 0) {
        return Fault{kIllegalFunctionCall, "openTextScreen", std::string("the terminal's modes cannot be read: ") + std::strerror(errno)};
    }
    if (!installSignalHandlers()) {
        uninstallSignalHandlers();
        return Fault{kIllegalFunctionCall, "openTextScreen", std::string("no pipe for signals: ") + std::strerror(errno)};
    }
    opened_ = true;
    clock_ = RealClock();
    startNanos_ = RealClock::monotonicNanos();
    resizeToTerminal();
    enterTerminal();
    return std::nullopt;
}

// Raw mode: no echo, no line editing, no signals from keys (Ctrl+C is a key),
// no output processing. When the keys come from redirected input instead,
// the terminal keeps its signal keys: Ctrl+C is then the only way to stop.
void TerminalPlatform::enterTerminal() {
    termios raw = savedModes_;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (!keyboardIsTerminal_) raw.c_lflag |= ISIG;
    armCrashRestore(settings_.outputFd, modesFd_, savedModes_);
    tcsetattr(modesFd_, TCSANOW, &raw);
    entered_ = true;
    send(kEnterSequence, true);
}

void TerminalPlatform::leaveTerminal() {
    if (!entered_) return;
    entered_ = false;
    // A frame cut short by a stop signal may have ended inside an escape
    // sequence: CAN ends it before the restore.
    sendRestore(cutShort_ ? std::string_view(kCrashRestoreSequence) : std::string_view(kRestoreSequence));
    cutShort_ = false;
    // Keys typed and not taken are dropped, not handed to the shell. Not
    // TCSAFLUSH, which waits for the terminal to take all output first.
    tcflush(modesFd_, TCIFLUSH);
    tcsetattr(modesFd_, TCSANOW, &savedModes_);
    gCrashRestoreArmed = 0;
}

void TerminalPlatform::closeTextScreen() {
    leaveTerminal();
    if (settings_.recording && !pendingRecord_.empty()) {
        settings_.recording->output(recordingSeconds(), pendingRecord_);
        pendingRecord_.clear();
    }
    if (opened_) uninstallSignalHandlers();
    opened_ = false;
}

double TerminalPlatform::recordingSeconds() const {
    return static_cast<double>(RealClock::monotonicNanos() - startNanos_) / 1e9;
}

void TerminalPlatform::record(std::string_view bytes, bool holdForFrame) {
    if (!settings_.recording) return;
    pendingRecord_ += bytes;
    if (!holdForFrame) {
        settings_.recording->output(recordingSeconds(), pendingRecord_);
        pendingRecord_.clear();
    }
}

// One write loop per call, so the terminal sees whole escape sequences; only
// a stop signal cuts it short, as the terminal may not be taking output at
// all. What is held for the recording goes into it with the next bytes that
// are not.
void TerminalPlatform::send(std::string_view bytes, bool holdForFrame) {
    if (bytes.empty()) return;
    record(bytes, holdForFrame);
    std::size_t done = 0;
    while (!outputLost_ && done < bytes.size()) {
        if (gStopSignal != 0) {
            cutShort_ = cutShort_ || done > 0;
            return;
        }
        const ssize_t n = write(settings_.outputFd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{settings_.outputFd, POLLOUT, 0};
            poll(&p, 1, 100);
        } else if (!(n < 0 && errno == EINTR)) {
            outputLost_ = true;  // the terminal is gone
        }
    }
}

// The restore, written without blocking and given a second in all: a
// terminal that takes output gets all of it, one that does not cannot keep
// the program from ending.
void TerminalPlatform::sendRestore(std::string_view bytes) {
    record(bytes, false);
    const int fd = settings_.outputFd;
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::int64_t deadline = RealClock::monotonicNanos() + kRestoreWaitNanos;
    std::size_t done = 0;
    while (!outputLost_ && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
            outputLost_ = true;
            break;
        }
        const std::int64_t left = deadline - RealClock::monotonicNanos();
        if (left <= 0) break;
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(left / 1'000'000) + 1);
    }
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags);
}

void TerminalPlatform::resizeToTerminal() {
    winsize size{};
    const bool known = ioctl(settings_.outputFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
    const int columns = known ? size.ws_col : 0;
    const int rows = known ? size.ws_row : 0;
    if (settings_.recording) {
        const int recordedColumns = known ? columns : renderer_.columnsNeeded();
        const int recordedRows = known ? rows : renderer_.rowsNeeded();
        if (!headerWritten_) {
            const char* term = std::getenv("TERM");
            settings_.recording->header(recordedColumns, recordedRows, static_cast<long long>(std::time(nullptr)), term ? term : "");
            headerWritten_ = true;
        } else {
            settings_.recording->resize(recordingSeconds(), recordedColumns, recordedRows);
        }
    }
    renderer_.resize(columns, rows);
}

void TerminalPlatform::repaintNow() {
    frameBytes_.clear();
    renderer_.render(screen_.memory(), frameBytes_);
    send(frameBytes_, false);
}

void TerminalPlatform::presentFrame() {
    handleSignals();
    if (entered_) repaintNow();
}

// Hands the terminal back as it was found and stops the process as the
// default action would; on being continued (or if the system would not stop
// an orphaned process), takes the terminal again and repaints it whole.
void TerminalPlatform::suspend() {
    leaveTerminal();
    struct sigaction defaultAction {}, ours {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(SIGTSTP, &defaultAction, &ours);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    gContinued = 0;
    enterTerminal();
    resizeToTerminal();
    repaintNow();
}

void TerminalPlatform::handleSignals() {
    if (!opened_) return;
    if (gSuspendAsked) {
        gSuspendAsked = 0;
        suspend();
    }
    if (gContinued) {
        // Whoever stopped us may have changed the modes or the screen.
        gContinued = 0;
        enterTerminal();
        resizeToTerminal();
        repaintNow();
    }
    if (gResized) {
        gResized = 0;
        resizeToTerminal();
        repaintNow();
    }
}

void TerminalPlatform::readKeyboard(std::int64_t now) {
    if (!keyboardIsTerminal_ || inputEnded_) return;
    while (decoder_.keysReady() < kPlentyOfKeys && readable(settings_.inputFd)) {
        std::uint8_t buffer[256];
        const ssize_t n = read(settings_.inputFd, buffer, sizeof buffer);
        if (n > 0) {
            decoder_.feed({buffer, static_cast<std::size_t>(n)}, now);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            inputEnded_ = true;  // the terminal hung up
            return;
        }
    }
}

// Sleeps until the next timer tick, waking early for keys and signals.
void TerminalPlatform::waitForTick() {
    handleSignals();
    const std::int64_t now = RealClock::monotonicNanos();
    const std::int64_t wait = clock_.nextTickAt(now) - now;
    pollfd fds[2] = {{gWakeRead, POLLIN, 0}, {-1, POLLIN, 0}};
    if (keyboardIsTerminal_ && !inputEnded_ && decoder_.keysReady() < kPlentyOfKeys) fds[1].fd = settings_.inputFd;
    const timespec timeout{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
    ppoll(fds, 2, &timeout, nullptr);
    if (fds[0].revents & POLLIN) drainWakePipe();
    if (fds[1].revents) readKeyboard(RealClock::monotonicNanos());
    handleSignals();
}

PolledKey TerminalPlatform::pollKey() {
    if (gStopSignal != 0) return PolledKey::stop(128 + gStopSignal);
    if (outputLost_) return PolledKey::stop(1);
    if (keyboardIsTerminal_) {
        const std::int64_t now = RealClock::monotonicNanos();
        readKeyboard(now);
        if (auto key = decoder_.take(now)) return *key;
        if (inputEnded_ && !decoder_.holdingPrefix()) return PolledKey::inputEnded();
        return PolledKey::none();
    }
    // Redirected input: its next byte, if one is there.
    if (inputEnded_) return PolledKey::inputEnded();
    if (!readable(settings_.inputFd)) return PolledKey::none();
    std::uint8_t byte = 0;
    ssize_t n;
    do n = read(settings_.inputFd, &byte, 1);
    while (n < 0 && errno == EINTR);
    if (n == 1) return PolledKey::character(byte);
    inputEnded_ = true;
    return PolledKey::inputEnded();
}

// After a fault report: drops keys typed so far and waits for one new key,
// with the terminal in a mode where any key (Ctrl+C too) counts at once.
void TerminalPlatform::awaitKeyAfterFault() {
    const int fd = settings_.inputFd;
    if (isatty(fd)) {
        awaitOneKeyOnTerminal(fd);
        return;
    }
    std::uint8_t byte;
    while (read(fd, &byte, 1) < 0 && errno == EINTR) {
    }
}

void awaitOneKeyOnTerminal(int fd) {
    termios found{};
    if (!isatty(fd) || tcgetattr(fd, &found) != 0) return;
    if (!installSignalHandlers()) {
        uninstallSignalHandlers();
        return;
    }
    armCrashRestore(-1, fd, found);
    termios waiting = found;
    waiting.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    waiting.c_cc[VMIN] = 1;
    waiting.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSAFLUSH, &waiting);
    while (gStopSignal == 0) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {gWakeRead, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[0].revents) break;
        drainWakePipe();
    }
    tcsetattr(fd, TCSAFLUSH, &found);
    gCrashRestoreArmed = 0;
    uninstallSignalHandlers();
}

}  // namespace leafshow
