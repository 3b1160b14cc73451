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

// A crash or a stop signal can come in the middle of a frame's escape
// sequence: CAN ends it before the restore.
const std::string kCutShortRestoreSequence = std::string(1, kCancelSequence) + kTerminalRestoreSequence;

// Keys decoded ahead of the frame loop; past this, input stays in the terminal.
constexpr std::size_t kPlentyOfKeys = 16;

// How long the restore may wait for a terminal that does not take output.
constexpr std::int64_t kRestoreWaitNanos = 1'000'000'000;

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
      renderer_(settings.colours.value_or(detectTerminalColours(std::getenv("COLORTERM"), std::getenv("TERM"))), settings.cellWidth),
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
    if (auto problem = signals_.claim()) return Fault{kIllegalFunctionCall, "openTextScreen", *problem};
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
    signals_.armCrashRestore(settings_.outputFd, kCutShortRestoreSequence, modesFd_, savedModes_);
    tcsetattr(modesFd_, TCSANOW, &raw);
    entered_ = true;
    send(kTerminalEnterSequence, true);
}

void TerminalPlatform::leaveTerminal() {
    if (!entered_) return;
    entered_ = false;
    sendRestore(cutShort_ ? std::string_view(kCutShortRestoreSequence) : std::string_view(kTerminalRestoreSequence));
    cutShort_ = false;
    // Keys typed and not taken are dropped, not handed to the shell. Not
    // TCSAFLUSH, which waits for the terminal to take all output first.
    tcflush(modesFd_, TCIFLUSH);
    tcsetattr(modesFd_, TCSANOW, &savedModes_);
    signals_.disarmCrashRestore();
}

void TerminalPlatform::closeTextScreen() {
    leaveTerminal();
    if (settings_.recording && !pendingRecord_.empty()) {
        settings_.recording->output(recordingSeconds(), pendingRecord_);
        pendingRecord_.clear();
    }
    signals_.release();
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

// Frames go out whole, so the terminal sees whole escape sequences; only a
// stop signal cuts one short, as the terminal may not be taking output at
// all. What is held for the recording goes into it with the next bytes that
// are not.
void TerminalPlatform::send(std::string_view bytes, bool holdForFrame) {
    if (bytes.empty()) return;
    record(bytes, holdForFrame);
    writeWhole(bytes, std::nullopt);
}

// The restore, written without blocking and given a second in all: a
// terminal that takes output gets all of it, one that does not cannot keep
// the program from ending.
void TerminalPlatform::sendRestore(std::string_view bytes) {
    record(bytes, false);
    const int fd = settings_.outputFd;
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    writeWhole(bytes, RealClock::monotonicNanos() + kRestoreWaitNanos);
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags);
}

// The one write loop: until every byte is taken, the terminal is gone, or
// (with a deadline) the deadline passes, or (without one) a stop signal has
// come. A terminal that would block is waited for in poll.
void TerminalPlatform::writeWhole(std::string_view bytes, std::optional<std::int64_t> deadlineNanos) {
    const int fd = settings_.outputFd;
    std::size_t done = 0;
    while (!outputLost_ && done < bytes.size()) {
        if (!deadlineNanos && signals_.stopSignal() != 0) {
            cutShort_ = cutShort_ || done > 0;
            return;
        }
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
            outputLost_ = true;  // the terminal is gone
            return;
        }
        int waitMillis = 100;
        if (deadlineNanos) {
            const std::int64_t left = *deadlineNanos - RealClock::monotonicNanos();
            if (left <= 0) return;
            waitMillis = static_cast<int>(left / 1'000'000) + 1;
        }
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, waitMillis);
    }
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
    signals_.stopProcess();
    enterTerminal();
    resizeToTerminal();
    repaintNow();
}

void TerminalPlatform::handleSignals() {
    if (!opened_) return;
    if (signals_.takeSuspendAsked()) suspend();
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
    pollfd fds[2] = {{signals_.wakeFd(), POLLIN, 0}, {-1, POLLIN, 0}};
    if (keyboardIsTerminal_ && !inputEnded_ && decoder_.keysReady() < kPlentyOfKeys) fds[1].fd = settings_.inputFd;
    const timespec timeout{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
    ppoll(fds, 2, &timeout, nullptr);
    if (fds[0].revents & POLLIN) signals_.drainWake();
    if (fds[1].revents) readKeyboard(RealClock::monotonicNanos());
    handleSignals();
}

PolledKey TerminalPlatform::pollKey() {
    if (signals_.stopSignal() != 0) return PolledKey::stop(128 + signals_.stopSignal());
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

}  // namespace leafshow
