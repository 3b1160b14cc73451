#include "tests/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "tests/process.h"

namespace leafshow::testing {

namespace {

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN) return;
    }
}

// The session leader, as a shell: owns the terminal, starts the program in
// the foreground and reports its pid, then each stop, continue and exit
// (with the signal that killed it, 0 if none). On command it continues the
// program as bg does ('b': the leader keeps the terminal) or as fg does ('f':
// the program's group gets it). After the exit it stays until released: a
// session leader's exit hangs the terminal up, which throws away output the
// test has not read yet.
[[noreturn]] void lead(const PtySetup& setup, const char* slaveName, int errorWrite, int reportWrite, int inputRead, int release,
                       int commands) {
    setsid();
    const int slave = open(slaveName, O_RDWR);  // becomes the controlling terminal
    // The program waits in its own group for the go-ahead, until it has
    // the terminal's foreground.
    int go[2];
    if (pipe2(go, O_CLOEXEC) != 0) _exit(126);
    ChildSetup child;
    child.program = leafshowBinary();
    child.args = setup.args;
    for (const auto& [name, value] : setup.env) child.environment.emplace_back(name, value.empty() ? std::nullopt : std::optional(value));
    child.input = inputRead >= 0 ? Stream::descriptor(inputRead) : Stream::terminal(slaveName);
    if (setup.inputPath) child.input = setup.inputPath->empty() ? Stream::closed() : Stream::file(*setup.inputPath);
    child.output = Stream::terminal(slaveName);
    child.error = Stream::descriptor(errorWrite);
    child.umask = setup.umask;
    child.limits = setup.limits;
    child.limits.push_back({RLIMIT_CORE, 0, 0});
    child.ignoredSignals = setup.ignoredSignals;
    if (setup.hangUpBlocked) child.blockedSignals.push_back(SIGHUP);
    child.ownProcessGroup = true;
    child.goAhead = go[0];
    const pid_t program = startChild(child);
    if (program < 0) _exit(126);
    close(go[0]);
    signal(SIGTTOU, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    tcsetpgrp(slave, program);
    [[maybe_unused]] const ssize_t n = write(go[1], "g", 1);
    close(go[1]);
    std::string report = "P" + std::to_string(program) + "\n";
    writeAll(reportWrite, report);
    for (;;) {
        pollfd command{commands, POLLIN, 0};
        if (poll(&command, 1, 5) > 0) {
            char c = 0;
            if (read(commands, &c, 1) == 1 && (c == 'b' || c == 'f')) {
                tcsetpgrp(slave, c == 'b' ? getpgrp() : program);
                kill(-program, SIGCONT);
            }
        }
        int status = 0;
        const pid_t changed = waitpid(program, &status, WNOHANG | WUNTRACED | WCONTINUED);
        if (changed == 0 || (changed < 0 && errno == EINTR)) continue;
        if (changed < 0) _exit(0);
        if (WIFSTOPPED(status)) report = "S\n";
        else if (WIFCONTINUED(status)) report = "C\n";
        else if (WIFEXITED(status)) report = "X" + std::to_string(WEXITSTATUS(status)) + " 0\n";
        else report = "X" + std::to_string(128 + WTERMSIG(status)) + " " + std::to_string(WTERMSIG(status)) + "\n";
        writeAll(reportWrite, report);
        if (report[0] == 'X') {
            char byte;
            while (read(release, &byte, 1) < 0 && errno == EINTR) {}
            _exit(0);
        }
    }
}

}  // namespace

namespace {

std::int64_t monotonicNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

PtyRun::PtyRun(const PtySetup& setup)
    : terminal_(setup.columns, setup.rows),
      answers_(setup.answers),
      alsoAnswers_(setup.alsoAnswers),
      cellWidth_(setup.cellWidth),
      cellHeight_(setup.cellHeight),
      holdsUpdates_(setup.holdsUpdates),
      readBytesPerSecond_(setup.readBytesPerSecond) {
    creditAt_ = monotonicNanos();
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    const std::string slaveName = ptsname(master_);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(setup.columns);
    size.ws_row = static_cast<unsigned short>(setup.rows);
    size.ws_xpixel = static_cast<unsigned short>(setup.columns * setup.cellWidth);
    size.ws_ypixel = static_cast<unsigned short>(setup.rows * setup.cellHeight);
    ioctl(master_, TIOCSWINSZ, &size);
    slave_ = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    tcgetattr(slave_, &before_);
    int errors[2], reports[2], input[2] = {-1, -1};
    if (pipe(errors) != 0 || pipe(reports) != 0) return;
    if (setup.input && pipe(input) != 0) return;
    int release[2], commands[2];
    if (pipe2(release, O_CLOEXEC) != 0 || pipe2(commands, O_CLOEXEC) != 0) return;
    leader_ = fork();
    if (leader_ == 0) {
        close(master_);
        close(errors[0]);
        close(reports[0]);
        close(release[1]);
        close(commands[1]);
        if (input[1] >= 0) close(input[1]);
        lead(setup, slaveName.c_str(), errors[1], reports[1], input[0], release[0], commands[0]);
    }
    close(release[0]);
    close(commands[0]);
    releasePipe_ = release[1];
    commandPipe_ = commands[1];
    close(errors[1]);
    close(reports[1]);
    errorPipe_ = errors[0];
    reportPipe_ = reports[0];
    if (setup.input) {
        close(input[0]);
        ::signal(SIGPIPE, SIG_IGN);
        writeAll(input[1], *setup.input);
        close(input[1]);
    }
    for (int fd : {master_, errorPipe_, reportPipe_}) setNonBlocking(fd);
    // Only the reports: what the program writes waits in the terminal until
    // the test reads it, by then with its onFrameEnd in place.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (program_ <= 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd report{reportPipe_, POLLIN, 0};
        poll(&report, 1, 20);
        readReports();
    }
}

PtyRun::~PtyRun() {
    if (program_ > 0 && !exited()) {
        kill(program_, SIGKILL);
        pumpUntil([this] { return exited(); }, 5);
    }
    if (releasePipe_ >= 0) {
        // A byte, not just the close: a later run's leader may hold this pipe too.
        [[maybe_unused]] const ssize_t n = write(releasePipe_, "r", 1);
        close(releasePipe_);
    }
    if (leader_ > 0) waitpid(leader_, nullptr, 0);
    for (int fd : {master_, slave_, errorPipe_, reportPipe_, commandPipe_}) {
        if (fd >= 0) close(fd);
    }
}

// Feeds the emulator, stopping at the end of each synchronized update so the
// screen can be looked at exactly as that update left it. An update ended
// only for a status request, and begun again right after it (a frame sent
// in pieces, whose terminal would hold the request until the update's end),
// is no frame's end: what might still turn out to be one waits for the
// bytes that tell.
void PtyRun::feed(const char* bytes, std::size_t count) {
    static const std::string kBegin = "\x1b[?2026h", kEnd = "\x1b[?2026l";
    static const std::string kResumed = std::string(kStatusRequest) + kBegin;
    unfed_.append(bytes, count);
    std::size_t from = 0, at = 0, safe = unfed_.size();
    for (;;) {
        const std::size_t begin = unfed_.find(kBegin, at), end = unfed_.find(kEnd, at);
        if (begin != std::string::npos && begin < end) {
            inFrame_ = true;
            at = begin + kBegin.size();
            continue;
        }
        if (end == std::string::npos) break;
        const std::size_t after = end + kEnd.size();
        const std::string_view rest = std::string_view(unfed_).substr(after, kResumed.size());
        if (rest.size() < kResumed.size() && std::string_view(kResumed).substr(0, rest.size()) == rest) {
            safe = end;
            break;
        }
        at = after;
        if (rest == kResumed) {
            // A terminal that holds updates takes what it held, and the request.
            if (holdsUpdates_) {
                feedTerminal(std::string_view(unfed_).substr(from, after + sizeof kStatusRequest - 1 - from), false);
                from = after + sizeof kStatusRequest - 1;
            }
            continue;
        }
        if (!inFrame_) continue;
        inFrame_ = false;
        feedTerminal(std::string_view(unfed_).substr(from, after - from), false);
        from = after;
        ++framesEnded_;
        if (onFrameEnd) onFrameEnd();
    }
    // The start of a marker a read ended inside waits for its rest.
    if (safe == unfed_.size()) {
        for (std::size_t keep = std::min<std::size_t>(kEnd.size() - 1, unfed_.size() - from); keep > 0; --keep) {
            const std::string_view tail = std::string_view(unfed_).substr(unfed_.size() - keep);
            if (kEnd.compare(0, keep, tail) == 0 || kBegin.compare(0, keep, tail) == 0) {
                safe = unfed_.size() - keep;
                break;
            }
        }
    }
    if (holdsUpdates_ && inFrame_) safe = from;
    feedTerminal(std::string_view(unfed_).substr(from, safe - from), true);
    unfed_.erase(0, safe);
}

// libvterm takes a character split across two writes for two bad ones, so
// one that a read cut in two waits for the rest; so does a device control
// string (a status request), which libvterm 0.1.4 loses when it comes in
// two writes.
void PtyRun::feedTerminal(std::string_view bytes, bool endOfRead) {
    std::string text;
    text.reserve(heldCharacter_.size() + bytes.size());
    text += heldCharacter_;
    text += bytes;
    std::size_t keep = 0;
    if (endOfRead) {
        for (std::size_t back = 1; back <= std::min<std::size_t>(3, text.size()); ++back) {
            const auto c = static_cast<unsigned char>(text[text.size() - back]);
            if (c < 0x80) break;
            if (c < 0xC0) continue;  // a continuation byte
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            if (back < length) keep = back;
            break;
        }
    }
    const std::size_t control = text.rfind("\x1bP");
    if (control != std::string::npos && text.find("\x1b\\", control) == std::string::npos) keep = std::max(keep, text.size() - control);
    heldCharacter_.assign(text.data() + (text.size() - keep), keep);
    if (answers_ && master_ >= 0 && !alsoAnswers_.empty()) {
        const std::size_t before = seen_.size();
        seen_.append(text.data(), text.size() - keep);
        for (const auto& [request, answer] : alsoAnswers_) {
            for (std::size_t at = seen_.find(request); at != std::string::npos; at = seen_.find(request, at + 1)) {
                if (at + request.size() <= before) continue;
                answered_ += answer;
                writeAll(master_, answer);
            }
        }
        seen_.erase(0, seen_.size() > 64 ? seen_.size() - 64 : 0);
    }
    terminal_.feed(std::string_view(text.data(), text.size() - keep));
    const std::string answers = terminal_.takeAnswers();
    if (answers_ && !answers.empty() && master_ >= 0) {
        answered_ += answers;
        writeAll(master_, answers);
    }
}

void PtyRun::readReports() {
    char buffer[256];
    ssize_t n;
    while ((n = read(reportPipe_, buffer, sizeof buffer)) > 0) reports_.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = reports_.find('\n')) != std::string::npos) {
        const std::string line = reports_.substr(0, end);
        reports_.erase(0, end + 1);
        if (line[0] == 'P') program_ = std::stoi(line.substr(1));
        if (line[0] == 'S') stopped_ = true;
        if (line[0] == 'C') stopped_ = false;
        if (line[0] == 'X') {
            const std::size_t space = line.find(' ');
            exitStatus_ = std::stoi(line.substr(1, space - 1));
            killedBy_ = std::stoi(line.substr(space + 1));
        }
    }
}

// At a limited rate, the terminal takes what it has credit for, gaining it
// as time passes and keeping at most 20 ms of it (a link saves nothing up).
void PtyRun::readOutput(int timeoutMs) {
    const bool limited = readBytesPerSecond_ > 0;
    if (limited) {
        const std::int64_t now = monotonicNanos();
        readCredit_ = std::min(readCredit_ + readBytesPerSecond_ * static_cast<double>(now - creditAt_) / 1e9,
                               std::max(1.0, readBytesPerSecond_ * 0.02));
        creditAt_ = now;
    }
    const bool mayRead = !limited || readCredit_ >= 1;
    pollfd fds[3] = {{mayRead ? master_ : -1, POLLIN, 0}, {errorPipe_, POLLIN, 0}, {reportPipe_, POLLIN, 0}};
    poll(fds, 3, mayRead ? timeoutMs : std::min(timeoutMs, 2));
    char buffer[65536];
    ssize_t n;
    for (;;) {
        const std::size_t most = limited ? std::min(sizeof buffer, static_cast<std::size_t>(readCredit_)) : sizeof buffer;
        if (most == 0 || master_ < 0 || (n = read(master_, buffer, most)) <= 0) break;
        if (limited) readCredit_ -= static_cast<double>(n);
        output_.append(buffer, static_cast<std::size_t>(n));
        feed(buffer, static_cast<std::size_t>(n));
    }
    while ((n = read(errorPipe_, buffer, sizeof buffer)) > 0) errors_.append(buffer, static_cast<std::size_t>(n));
    // Reports last: output written before an exit is read before the exit is seen.
    if (fds[2].revents) readReports();
}

bool PtyRun::pumpUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        readOutput(20);
    }
    return true;
}

// What waits is read until 100 ms pass without any, however slowly the
// terminal reads.
bool PtyRun::waitForExit(double seconds) {
    if (!pumpUntil([this] { return exited(); }, seconds)) return false;
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - quietSince < std::chrono::milliseconds(100)) {
        const std::size_t seen = output_.size();
        readOutput(100);
        if (output_.size() != seen) quietSince = std::chrono::steady_clock::now();
    }
    return true;
}

bool PtyRun::waitForFrames(int count, double seconds) {
    const int target = framesEnded_ + count;
    return pumpUntil([this, target] { return framesEnded_ >= target || exited(); }, seconds) && framesEnded_ >= target;
}

void PtyRun::send(const std::string& bytes) { writeAll(master_, bytes); }

void PtyRun::signal(int number) { kill(program_, number); }

void PtyRun::hangUp() {
    close(master_);
    master_ = -1;
}

void PtyRun::continueInBackground() { writeAll(commandPipe_, "b"); }
void PtyRun::continueInForeground() { writeAll(commandPipe_, "f"); }

void PtyRun::resize(int columns, int rows) {
    terminal_.resize(columns, rows);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_xpixel = static_cast<unsigned short>(columns * cellWidth_);
    size.ws_ypixel = static_cast<unsigned short>(rows * cellHeight_);
    ioctl(master_, TIOCSWINSZ, &size);
}

termios PtyRun::modes() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
}

// Read from the terminal's side as a shell would, but without waiting for a
// whole line: the test is no process of the terminal's session, so nothing
// stops it reading.
std::string PtyRun::inputLeft() {
    const termios now = modes();
    termios immediate = now;
    immediate.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    immediate.c_cc[VMIN] = 0;
    immediate.c_cc[VTIME] = 0;
    tcsetattr(slave_, TCSANOW, &immediate);
    std::string left;
    pollfd typed{slave_, POLLIN, 0};
    while (poll(&typed, 1, 50) > 0) {
        char buffer[256];
        const ssize_t n = read(slave_, buffer, sizeof buffer);
        if (n <= 0) break;
        left.append(buffer, static_cast<std::size_t>(n));
    }
    tcsetattr(slave_, TCSANOW, &now);
    return left;
}

std::string differenceFromRestored(PtyRun& run) {
    const termios now = run.modes(), before = run.modesBefore();
    if (now.c_iflag != before.c_iflag || now.c_oflag != before.c_oflag || now.c_cflag != before.c_cflag || now.c_lflag != before.c_lflag ||
        std::memcmp(now.c_cc, before.c_cc, sizeof now.c_cc) != 0 || cfgetispeed(&now) != cfgetispeed(&before) ||
        cfgetospeed(&now) != cfgetospeed(&before)) {
        return "the terminal modes differ from before";
    }
    if (!run.terminal().cursorVisible()) return "the cursor is hidden";
    if (run.terminal().altScreen()) return "the alternate screen is still shown";
    if (!run.terminal().penIsDefault()) return "the colours are not reset";
    // libvterm brings the cursor's visibility and colours back with the main
    // screen, as not every terminal does: the program must have said so itself.
    const std::string& out = run.output();
    const std::size_t hidden = out.rfind("\x1b[?25l");
    if (hidden != std::string::npos && out.find("\x1b[?25h", hidden) == std::string::npos) return "the cursor was not shown again";
    std::size_t coloured = 0;
    for (const char* sgr : {"\x1b[3", "\x1b[4", "\x1b[9", "\x1b[10"}) {
        const std::size_t at = out.rfind(sgr);
        if (at != std::string::npos) coloured = std::max(coloured, at);
    }
    if (coloured != 0 && out.find("\x1b[0m", coloured) == std::string::npos) return "the colours were not reset";
    // Each synchronized update begun is ended once, and none is ended unbegun.
    bool open = false;
    for (std::size_t at = out.find("\x1b[?2026"); at != std::string::npos; at = out.find("\x1b[?2026", at + 1)) {
        const char mode = at + 7 < out.size() ? out[at + 7] : 0;
        if (mode == 'h' && open) return "a synchronized update began inside another";
        if (mode == 'l' && !open) return "a synchronized update ended that had not begun";
        open = mode == 'h';
    }
    if (open) return "a synchronized update was not ended";
    return {};
}

}  // namespace leafshow::testing
