#include "platform/terminal/terminal.h"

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

#include "platform/posix/key_prompt.h"

namespace leafshow {

namespace {

// A crash or a signal can come in the middle of a frame: CAN ends the escape
// sequence it was in, and the end of the frame's synchronized update follows.
const std::string kFrameCutShortSequence = std::string(1, kCancelSequence) + kSynchronizedUpdateEnd;

// Reads of the keyboard in one go at most; the rest is read at the next poll,
// so input that floods in cannot hold up a frame.
constexpr int kMostReadsAtOnce = 16;

// How long the restore may wait for a terminal that does not take output.
constexpr std::int64_t kRestoreWaitNanos = 1'000'000'000;

// How long a slow reader has, once the terminal is back, to take the rest.
constexpr int kRecordingWaitMillis = 1000;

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

int standardInputIfOpen() { return fcntl(STDIN_FILENO, F_GETFD) < 0 && errno == EBADF ? -1 : STDIN_FILENO; }

TerminalPlatform::TerminalPlatform(TerminalSettings settings)
    : settings_(settings),
      renderer_(settings.colours.value_or(detectTerminalColours(std::getenv("COLORTERM"), std::getenv("TERM"))), settings.cellWidth),
      decoder_(settings.escapeWaitNanos.value_or(escapeWaitNanosFor(std::getenv("ESCDELAY")))) {}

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
    openKeyboard();
    keyboardIsTerminal_ = keyboardFd_ >= 0 && isatty(keyboardFd_) != 0;
    modesFd_ = keyboardIsTerminal_ ? keyboardFd_ : settings_.outputFd;
    if (tcgetattr(modesFd_, &savedModes_) != 0) {
        const std::string cause = std::strerror(errno);
        closeKeyboard();
        return Fault{kIllegalFunctionCall, "openTextScreen", "the terminal's modes cannot be read: " + cause};
    }
    if (auto problem = signals_.claim()) {
        closeKeyboard();
        return Fault{kIllegalFunctionCall, "openTextScreen", *problem};
    }
    opened_ = true;
    clock_ = RealClock();
    startNanos_ = RealClock::monotonicNanos();
    resizeToTerminal();
    enterTerminal();
    return std::nullopt;
}

// The keys come from standard input, be it the terminal or redirected; with
// standard input closed (`<&-`), from the terminal itself, without making it
// the controlling terminal and never passed on to another program. No
// terminal to open (no controlling one): no keys, as from input that never
// sends any, and the terminal keeps its signal keys.
void TerminalPlatform::openKeyboard() {
    keyboardFd_ = settings_.inputFd;
    if (keyboardFd_ >= 0) return;
    keyboardFd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    keyboardOpened_ = keyboardFd_ >= 0;
}

void TerminalPlatform::closeKeyboard() {
    if (keyboardOpened_) close(keyboardFd_);
    keyboardOpened_ = false;
    keyboardFd_ = -1;
}

// Raw mode: no echo, no line editing, no signals from keys (Ctrl+C is a key),
// no output processing. When the keys come from redirected input instead,
// the terminal keeps its signal keys: Ctrl+C is then the only way to stop.
// A process in the background is stopped by the system here until it is in
// the foreground, so it never draws over another job. Entered already, only
// the modes are set again: the alternate screen entered twice would save the
// show's cursor over the shell's, and the restore would bring back that one.
void TerminalPlatform::enterTerminal() {
    termios raw = savedModes_;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (!keyboardIsTerminal_) raw.c_lflag |= ISIG;
    signals_.armCrashRestore(settings_.outputFd, kFrameCutShortSequence, kTerminalRestoreSequence, modesFd_, savedModes_);
    signals_.enterModes(modesFd_, TCSANOW, raw);
    if (entered_) return;
    entered_ = true;
    send(kTerminalEnterSequence, false, true);
}

// The terminal is handed back even from the background (a job that took the
// terminal from under the show would otherwise be left with its modes).
void TerminalPlatform::leaveTerminal() {
    if (!entered_) return;
    entered_ = false;
    const TerminalChangesFromBackground allowed;
    std::string restore;
    if (cutShort_) restore += kCancelSequence;
    if (frameOpen_) restore += kSynchronizedUpdateEnd;
    restore += kTerminalRestoreSequence;
    sendRestore(restore);
    cutShort_ = frameOpen_ = false;
    // Keys typed and not taken are dropped, not handed to the shell. Not
    // TCSAFLUSH, which waits for the terminal to take all output first.
    tcflush(modesFd_, TCIFLUSH);
    tcsetattr(modesFd_, TCSANOW, &savedModes_);
    signals_.disarmCrashRestore();
}

// The recording gets the restore, and its reader a moment to take what
// waits, while SIGPIPE is still ignored.
void TerminalPlatform::closeTextScreen() {
    leaveTerminal();
    if (settings_.recording && opened_) {
        if (!pendingRecord_.empty()) settings_.recording->output(recordingSeconds(), pendingRecord_);
        pendingRecord_.clear();
        settings_.recording->waitForReader(kRecordingWaitMillis);
    }
    signals_.release();
    if (opened_) closeKeyboard();
    opened_ = false;
}

double TerminalPlatform::recordingSeconds() const { return static_cast<double>(RealClock::monotonicNanos() - startNanos_) / 1e9; }

void TerminalPlatform::record(std::string_view bytes, bool holdForFrame) {
    if (!settings_.recording) return;
    pendingRecord_ += bytes;
    if (!holdForFrame) {
        settings_.recording->output(recordingSeconds(), pendingRecord_);
        pendingRecord_.clear();
    }
}

// Frames go out whole, so the terminal sees whole escape sequences; only a
// signal that ends or stops the run cuts one short, as the terminal may not
// be taking output at all. The recording gets what the terminal was sent;
// what is held for it goes in with the next bytes that are not.
void TerminalPlatform::send(std::string_view bytes, bool isFrame, bool holdForFrame) {
    if (bytes.empty()) return;
    record(bytes.substr(0, writeWhole(bytes, isFrame, std::nullopt)), holdForFrame);
}

// The restore, written without blocking and given a second in all: a
// terminal that takes output gets all of it, one that does not (or that has
// gone) cannot keep the program from ending. The recording gets all of it
// either way: whoever plays the recording back needs their terminal put back.
void TerminalPlatform::sendRestore(std::string_view bytes) {
    const int fd = settings_.outputFd;
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    writeWhole(bytes, false, RealClock::monotonicNanos() + kRestoreWaitNanos);
    record(bytes, false);
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags);
}

// The one write loop: until every byte is taken, the terminal is gone, or
// (with a deadline) the deadline passes, or (without one) a signal has come
// that ends or stops the run. A terminal that would block is waited for in
// poll. Returns how many bytes the terminal took; a frame left part way is
// marked for the restore (which the recording gets whole), and for a crash
// meanwhile.
std::size_t TerminalPlatform::writeWhole(std::string_view bytes, bool isFrame, std::optional<std::int64_t> deadlineNanos) {
    const int fd = settings_.outputFd;
    std::size_t done = 0;
    const auto leftPartWay = [&] {
        if (done == 0) return;
        cutShort_ = true;
        frameOpen_ = frameOpen_ || isFrame;
    };
    while (!hungUp_ && done < bytes.size()) {
        if (!deadlineNanos && (signals_.stopSignal() != 0 || signals_.suspendPending())) {
            leftPartWay();
            break;
        }
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            // Open only between its first bytes and its last: a crash then
            // ends the update the terminal saw begin, and never one it did not.
            if (isFrame) signals_.setWriteUnderWay(done < bytes.size());
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
            hungUp_ = true;  // the terminal is gone (EIO), or refuses output
            leftPartWay();
            break;
        }
        int waitMillis = 100;
        if (deadlineNanos) {
            const std::int64_t left = *deadlineNanos - RealClock::monotonicNanos();
            if (left <= 0) break;
            waitMillis = static_cast<int>(left / 1'000'000) + 1;
        }
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, waitMillis);
    }
    if (isFrame) signals_.setWriteUnderWay(false);
    return done;
}

void TerminalPlatform::resizeToTerminal() {
    winsize size{};
    const bool known = ioctl(settings_.outputFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
    const int columns = known ? size.ws_col : 0;
    const int rows = known ? size.ws_row : 0;
    renderer_.resize(columns, rows);
    if (settings_.recording) {
        const int recordedColumns = known ? columns : renderer_.columnsShown();
        const int recordedRows = known ? rows : renderer_.rowsShown();
        if (!headerWritten_) {
            const char* term = std::getenv("TERM");
            settings_.recording->header(recordedColumns, recordedRows, static_cast<long long>(std::time(nullptr)), term ? term : "");
            headerWritten_ = true;
        } else {
            settings_.recording->resize(recordingSeconds(), recordedColumns, recordedRows);
        }
    }
}

void TerminalPlatform::repaintNow() {
    frameBytes_.clear();
    renderer_.render(screen_.memory(), frameBytes_);
    send(frameBytes_, true, false);
}

void TerminalPlatform::presentFrame() {
    handleSignals();
    if (entered_) repaintNow();
}

// Hands the terminal back as it was found and stops the process as the
// default action of the stop signal would; on being continued (or if the
// system would not stop an orphaned process), takes the terminal again and
// repaints it whole.
void TerminalPlatform::suspend(int stopSignal) {
    leaveTerminal();
    signals_.stopProcess(stopSignal);
    enterTerminal();
    resizeToTerminal();
    repaintNow();
}

void TerminalPlatform::handleSignals() {
    if (!opened_) return;
    if (const int stop = signals_.takeSuspendAsked()) suspend(stop);
    if (signals_.takeContinued()) {
        // Whoever stopped us may have changed the modes or the screen.
        enterTerminal();
        resizeToTerminal();
        repaintNow();
    }
    if (signals_.takeResized()) {
        resizeToTerminal();
        repaintNow();
    }
}

// Everything the terminal has is read, so a key typed while the keyboard
// buffer is full is lost then, as on the PC, and not left for later. A read
// cut short by a signal (SIGTTIN among them, refusing a process in the
// background) leaves the rest for the next poll, the signal handled first.
// In raw mode a read gives at least a byte: none (end of file), or a
// failure (EIO), is the terminal gone.
void TerminalPlatform::readKeyboard(std::int64_t now) {
    if (!keyboardIsTerminal_ || hungUp_) return;
    for (int reads = 0; reads < kMostReadsAtOnce && readable(keyboardFd_); ++reads) {
        std::uint8_t buffer[1024];
        const ssize_t n = read(keyboardFd_, buffer, sizeof buffer);
        if (n > 0) {
            keyTyped_ = keyTyped_ || settings_.anyKeyEnds;
            decoder_.feed({buffer, static_cast<std::size_t>(n)}, now);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            return;
        } else {
            hungUp_ = true;
            return;
        }
    }
}

// Sleeps until the next timer tick, waking early for keys and signals.
void TerminalPlatform::waitForTick() {
    handleSignals();
    const std::int64_t now = RealClock::monotonicNanos();
    const std::int64_t wait = clock_.nextTickAt(now) - now;
    pollfd fds[2] = {{signals_.wakeFd(), POLLIN, 0}, {-1, POLLIN, 0}};
    if (keyboardIsTerminal_ && !hungUp_) fds[1].fd = keyboardFd_;
    const timespec timeout{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
    ppoll(fds, 2, &timeout, nullptr);
    if (fds[0].revents & POLLIN) signals_.drainWake();
    if (fds[1].revents) readKeyboard(RealClock::monotonicNanos());
    handleSignals();
}

// A signal, then the terminal gone, end the run before any key: a hang-up
// ends it as SIGHUP would, whichever of them is seen first.
PolledKey TerminalPlatform::pollKey() {
    const std::int64_t now = RealClock::monotonicNanos();
    readKeyboard(now);
    if (signals_.stopSignal() != 0) return PolledKey::stop(128 + signals_.stopSignal());
    if (hungUp_) return PolledKey::stop(128 + SIGHUP);
    if (keyboardIsTerminal_) {
        // The rest of what was typed is dropped when the terminal is handed
        // back, so the key that ends a screensaver never reaches the shell.
        if (keyTyped_) return PolledKey::stop(0);
        if (auto key = decoder_.take(now)) return *key;
        return PolledKey::none();
    }
    // Redirected input: its next byte, if one is there.
    if (inputEnded_) return PolledKey::inputEnded();
    if (keyboardFd_ < 0 || !readable(keyboardFd_)) return PolledKey::none();
    std::uint8_t byte = 0;
    ssize_t n;
    do n = read(keyboardFd_, &byte, 1);
    while (n < 0 && errno == EINTR);
    if (n == 1) return settings_.anyKeyEnds ? PolledKey::stop(0) : PolledKey::character(byte);
    inputEnded_ = true;
    return PolledKey::inputEnded();
}

// After a fault report: drops keys typed so far and waits for one new key,
// with the terminal in a mode where any key (Ctrl+C too) counts at once;
// with standard input closed, on the terminal itself, as in the show.
std::optional<int> TerminalPlatform::awaitKeyAfterFault() {
    const int fd = settings_.inputFd;
    if (fd < 0) {
        const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal < 0) return std::nullopt;
        const std::optional<int> status = awaitOneKeyOnTerminal(terminal);
        close(terminal);
        return status;
    }
    if (isatty(fd)) return awaitOneKeyOnTerminal(fd);
    std::uint8_t byte;
    while (read(fd, &byte, 1) < 0 && errno == EINTR) {}
    return std::nullopt;
}

}  // namespace leafshow
