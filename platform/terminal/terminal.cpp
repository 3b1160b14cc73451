#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

#include "core/quoting.h"
#include "platform/posix/key_prompt.h"
#include "platform/posix/same_terminal.h"
#include "platform/terminal/terminfo.h"

namespace leafshow {

namespace {

// A crash or a signal can come in the middle of a frame: CAN ends the escape
// sequence it was in, and the end of the frame's synchronized update follows.
// Drawn with pixels, the frame may have been inside a picture's string: ST
// ends it, and whatever else the protocol needs follows.
std::string frameCutShortSequence(const std::optional<PixelRenderer>& pixels) {
    std::string bytes(1, kCancelSequence);
    if (pixels) bytes += kStringTerminator + pixels->cutShortSequence();
    return bytes + kSynchronizedUpdateEnd;
}

// Reads of the keyboard in one go at most; the rest is read at the next poll,
// so input that floods in cannot hold up a frame.
constexpr int kMostReadsAtOnce = 16;

// How long the questions asked at the start may take to be answered: a
// terminal that answers nothing costs this once, and plays as text.
constexpr std::int64_t kAnswersWaitNanos = 1'000'000'000;

// How long the restore may wait for a terminal that does not take output.
constexpr std::int64_t kRestoreWaitNanos = 1'000'000'000;

// How long a slow reader has, once the terminal is back, to take the rest.
constexpr int kRecordingWaitMillis = 1000;

constexpr std::size_t kStatusRequestBytes = sizeof kStatusRequest - 1;
constexpr std::size_t kUpdateEndBytes = sizeof kSynchronizedUpdateEnd - 1;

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

std::optional<Fault> TerminalPlatform::colourRefusal() const {
    const char* term = std::getenv("TERM");
    // A description that lists fewer than 8 colours, where COLORTERM says
    // nothing of its own; an unknown terminal (a remote host may lack its
    // description) plays, and so does whatever --colors asks for.
    const char* colorterm = std::getenv("COLORTERM");
    if (settings_.needsTerminalColours && !settings_.colours && (colorterm == nullptr || *colorterm == 0)) {
        const std::optional<long> colours =
            terminfoColours(term, terminfoFolders(std::getenv("TERMINFO"), std::getenv("HOME"), std::getenv("TERMINFO_DIRS")));
        if (colours && *colours < 8) {
            return Fault{kIllegalFunctionCall, "openTextScreen",
                         "the terminal cannot show colour (TERM is " + quoted(term) + ", whose description lists " +
                             (*colours == 0 ? std::string("none") : std::to_string(*colours)) +
                             "); --colors 16 plays in colour all the same"};
        }
    }
    return std::nullopt;
}

// A terminal refused for its colours is refused before anything is done to
// it, unless its answers may yet have it draw pixels; then it is refused
// once they say it does not, on the way out as from any fault.
std::optional<Fault> TerminalPlatform::openTextScreen() {
    screen_.clear();
    if (opened_) return std::nullopt;
    if (auto fault = checkTerminal()) return fault;
    std::optional<Fault> refusal = colourRefusal();
    openKeyboard();
    keyboardIsTerminal_ = keyboardFd_ >= 0 && isatty(keyboardFd_) != 0;
    asking_ = keyboardIsTerminal_ && isSameTerminal(keyboardFd_, settings_.outputFd);
    if (refusal && (settings_.drawing != TerminalDrawing::Auto || !asking_)) {
        closeKeyboard();
        return refusal;
    }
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
    openOutput();
    startNanos_ = RealClock::monotonicNanos();
    resizeToTerminal();
    enterTerminal();
    const TerminalQuestions questions = questionsToAsk();
    if (questions.pixels || questions.colours) askTerminal(questions);
    if (auto fault = settleDrawing(refusal)) return fault;
    // The show's clock starts once the answers are in, so no frame is late
    // for the time they took; the recording's, with its first bytes.
    clock_ = RealClock();
    startNanos_ = RealClock::monotonicNanos();
    return std::nullopt;
}

// Colours are asked where neither --colors nor the environment says 24-bit,
// pixels where they may be drawn; nothing where the answers would not come
// back on the keys' terminal.
TerminalQuestions TerminalPlatform::questionsToAsk() const {
    TerminalQuestions questions;
    if (!asking_) return questions;
    questions.multiplexer = insideMultiplexer(std::getenv("TMUX"), std::getenv("STY"), std::getenv("TERM"));
    questions.pixels = settings_.drawing != TerminalDrawing::Text;
    questions.colours = !settings_.colours && renderer_.colours() != TerminalColours::TrueColour && !questions.multiplexer;
    return questions;
}

// Sends the batch after whatever waits (the set-up) and reads the answers
// until DA1's comes, the time runs out, a signal comes or the terminal goes.
// Keys typed meanwhile stay in the decoder for the show, Esc among them.
void TerminalPlatform::askTerminal(TerminalQuestions questions) {
    std::int64_t now = RealClock::monotonicNanos();
    const std::int64_t deadline = now + kAnswersWaitNanos;
    const std::string batch = questionBatch(questions);
    writeWhole(queue_ + batch, deadline);
    record(queue_, true);
    queue_.clear();
    questionsOpen_ = true;
    decoder_.expectReplies(true);
    while (questionsOpen_ && !hungUp_ && signals_.stopSignal() == 0 && !signals_.suspendPending()) {
        now = RealClock::monotonicNanos();
        if (now >= deadline) break;
        pollfd fds[2] = {{signals_.wakeFd(), POLLIN, 0}, {keyboardFd_, POLLIN, 0}};
        const std::int64_t left = deadline - now;
        const timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
        if (ppoll(fds, 2, &timeout, nullptr) <= 0) continue;
        if (fds[0].revents & POLLIN) signals_.drainWake();
        if (fds[1].revents) readKeyboard(RealClock::monotonicNanos());
    }
}

// What the answers (or their absence) make of the drawing and the colours.
// Pixels need the size of a cell: asked for without it, there is nothing to
// draw them with. A largest sixel picture the size of the whole area is
// taken for one that follows the terminal's size (as xterm's does).
std::optional<Fault> TerminalPlatform::settleDrawing(std::optional<Fault> refusal) {
    const char* term = std::getenv("TERM");
    if (!settings_.colours && answers_.trueColour(term ? term : ""))
        renderer_ = TerminalRenderer(TerminalColours::TrueColour, settings_.cellWidth);
    const TerminalPixelArea area = pixelArea();
    const bool cellKnown = area.cell.width > 0 && area.cell.height > 0;
    const bool multiplexer = insideMultiplexer(std::getenv("TMUX"), std::getenv("STY"), std::getenv("TERM"));
    const PixelProtocol protocol = choosePixelProtocol(settings_.drawing, answers_, multiplexer, cellKnown);
    if (protocol == PixelProtocol::None) {
        resizeRenderers();
        return refusal;
    }
    if (!cellKnown) {
        return Fault{kIllegalFunctionCall, "openTextScreen",
                     "the terminal does not say the size of its cells in pixels; --draw text draws the show as text"};
    }
    const std::optional<PixelSize> largest = answers_.largestSixelPicture();
    largestFollowsWindow_ = largest && *largest == PixelSize{area.columns * area.cell.width, area.rows * area.cell.height};
    pixels_.emplace(protocol, renderer_.colours(), settings_.squarePixels, answers_.sixelDisplayModeInverted());
    queue_ += pixels_->enterSequence();
    signals_.armCrashRestore(settings_.outputFd, frameCutShortSequence(pixels_), restoreSequence(), modesFd_, savedModes_);
    resizeRenderers();
    return std::nullopt;
}

// The renderer in use takes the terminal's size. False when the terminal
// cannot say it.
bool TerminalPlatform::resizeRenderers() {
    winsize size{};
    const bool known = ioctl(settings_.outputFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
    renderer_.resize(known ? size.ws_col : 0, known ? size.ws_row : 0);
    if (pixels_) pixels_->resize(pixelArea());
    return known;
}

// The terminal in cells and pixels: a cell's size from the pixels the
// terminal gives its size in, else from its answer to CSI 16 t.
TerminalPixelArea TerminalPlatform::pixelArea() const {
    TerminalPixelArea area;
    winsize size{};
    if (ioctl(settings_.outputFd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return area;
    area.columns = size.ws_col;
    area.rows = size.ws_row;
    if (size.ws_xpixel >= size.ws_col && size.ws_ypixel >= size.ws_row) {
        area.cell = {size.ws_xpixel / size.ws_col, size.ws_ypixel / size.ws_row};
    } else if (answers_.cellSize()) {
        area.cell = *answers_.cellSize();
    }
    if (pixels_ && pixels_->protocol() == PixelProtocol::Sixel && !largestFollowsWindow_)
        area.largestPicture = answers_.largestSixelPicture();
    return area;
}

std::string TerminalPlatform::restoreSequence() const {
    return (pixels_ ? pixels_->restoreSequence() : std::string()) + kTerminalRestoreSequence;
}

// The answers awaited: those of the status requests, and those of the
// questions asked at the start.
bool TerminalPlatform::awaitingAnswers() const { return pacer_.awaitingAnswers() || questionsOpen_; }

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

// The terminal is written through a descriptor of its own, opened by its
// name, that never blocks; standard output's open file is shared with the
// shell and whatever else runs on the terminal, and is left as it is. A
// terminal that cannot be opened again is written through standard output,
// as it is, and may then block.
void TerminalPlatform::openOutput() {
    writeFd_ = settings_.outputFd;
    const char* name = ttyname(settings_.outputFd);
    if (name == nullptr) return;
    const int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    if (!isSameTerminal(fd, settings_.outputFd)) {
        close(fd);
        return;
    }
    writeFd_ = fd;
    writeFdOpened_ = true;
}

void TerminalPlatform::closeOutput() {
    if (writeFdOpened_) close(writeFd_);
    writeFdOpened_ = false;
    writeFd_ = -1;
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
    signals_.armCrashRestore(settings_.outputFd, frameCutShortSequence(pixels_), restoreSequence(), modesFd_, savedModes_);
    signals_.enterModes(modesFd_, TCSANOW, raw);
    if (entered_) return;
    entered_ = true;
    queue_ += kTerminalEnterSequence;
    if (pixels_) queue_ += pixels_->enterSequence();
}

// The terminal is handed back even from the background (a job that took the
// terminal from under the show would otherwise be left with its modes).
void TerminalPlatform::leaveTerminal() {
    if (!entered_) return;
    entered_ = false;
    const TerminalChangesFromBackground allowed;
    sendRestore(restoreSequence());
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
    if (opened_) {
        closeKeyboard();
        closeOutput();
    }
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

// Sends what waits as far as the terminal takes it now and the pacer
// allows: the piece under way, then the next, then (once the last frame is
// sent whole) the newest screen. Never waits.
void TerminalPlatform::pump(std::int64_t now) {
    while (entered_ && !hungUp_) {
        if (pieceWritten_ == piece_.size() && !nextPiece(now)) return;
        if (!writePiece(now)) return;
    }
}

// Takes the next piece of what waits, rendering the newest screen when
// nothing does. A piece ends between sequences; a status request follows it
// when one is due and the piece is a frame's, inside the frame's update
// (before its end, when the piece ends the frame), so what a crash writes
// after a cut is right whatever was cut. False when nothing may be sent.
bool TerminalPlatform::nextPiece(std::int64_t now) {
    if (queueSent_ == queue_.size()) {
        queue_.clear();
        piece_.clear();
        queueSent_ = pieceWritten_ = pieceFrom_ = 0;
        frameStart_ = std::string::npos;
        if (!frameWanted_) return false;
        frameWanted_ = false;
        frameStart_ = 0;
        if (pixels_) pixels_->render(screen_.memory(), queue_);
        else renderer_.render(screen_.memory(), queue_);
        if (queue_.empty()) return false;
    }
    const std::size_t may = asking_ ? pacer_.mayWrite(now) : OutputPacer::kUnpaced;
    if (may == 0) return false;
    std::size_t end = queue_.size();
    if (may < end - queueSent_) {
        end = queueSent_;
        for (std::size_t next; end < queue_.size() && (next = sequenceEnd(queue_, end)) - queueSent_ <= may;) end = next;
        if (end == queueSent_) end = sequenceEnd(queue_, queueSent_);
    }
    pieceFrom_ = queueSent_;
    piece_.assign(queue_, queueSent_, end - queueSent_);
    pieceWritten_ = 0;
    pieceQuestionAt_ = std::string::npos;
    queueSent_ = end;
    const bool inFrame = frameStart_ != std::string::npos && end > frameStart_;
    if (asking_ && inFrame && pacer_.questionDue(now)) {
        const bool endsFrame = end == queue_.size() && end >= kUpdateEndBytes && end - kUpdateEndBytes >= std::max(pieceFrom_, frameStart_);
        pieceQuestionAt_ = endsFrame ? piece_.size() - kUpdateEndBytes : piece_.size();
        // A terminal holds what comes inside an update, the question too,
        // until the update ends (kitty does): asked before the frame's end,
        // the update ends for the question and begins again after it.
        pieceQuestionSplits_ = !endsFrame;
        const std::string question =
            pieceQuestionSplits_ ? std::string(kSynchronizedUpdateEnd) + kStatusRequest + kSynchronizedUpdateBegin : kStatusRequest;
        pieceQuestionBytes_ = question.size();
        piece_.insert(pieceQuestionAt_, question);
    }
    return true;
}

// Where the status request inserted into the piece ends, from the piece's start.
std::size_t TerminalPlatform::pieceQuestionEnd() const {
    return pieceQuestionAt_ + (pieceQuestionSplits_ ? kUpdateEndBytes : 0) + kStatusRequestBytes;
}

// How much of queue_ the terminal has been sent: up to the piece, and what
// of the piece was written, its status request left out.
std::size_t TerminalPlatform::pieceWrittenOfQueue() const {
    std::size_t written = pieceWritten_;
    if (pieceQuestionAt_ != std::string::npos && written > pieceQuestionAt_)
        written -= std::min(written - pieceQuestionAt_, pieceQuestionBytes_);
    return pieceFrom_ + written;
}

// The terminal has seen the frame's update begin and not end (nor, at the
// question that ended it for a while, begin again).
bool TerminalPlatform::frameOpen() const {
    if (frameStart_ == std::string::npos) return false;
    if (pieceQuestionAt_ != std::string::npos && pieceQuestionSplits_ && pieceWritten_ >= pieceQuestionAt_ + kUpdateEndBytes &&
        pieceWritten_ < pieceQuestionAt_ + pieceQuestionBytes_)
        return false;
    const std::size_t sent = pieceWritten_ == piece_.size() ? queueSent_ : pieceWrittenOfQueue();
    return sent > frameStart_ && sent < queue_.size();
}

// Writes what the terminal takes of the piece now. The recording gets what
// was sent, less the status request, held until the frame is sent whole.
// True when the piece is sent whole.
bool TerminalPlatform::writePiece(std::int64_t now) {
    while (pieceWritten_ < piece_.size()) {
        const std::size_t before = pieceWrittenOfQueue();
        const ssize_t n = write(writeFd_, piece_.data() + pieceWritten_, piece_.size() - pieceWritten_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) hungUp_ = true;  // the terminal is gone (EIO), or refuses output
            break;
        }
        pieceWritten_ += static_cast<std::size_t>(n);
        pacer_.wrote(static_cast<std::size_t>(n), now);
        const std::size_t after = pieceWrittenOfQueue();
        record(std::string_view(queue_).substr(before, after - before), after < queue_.size() || frameStart_ == std::string::npos);
    }
    // Open only between a frame's first bytes and its last: a crash then
    // ends the update the terminal saw begin, and never one it did not.
    signals_.setWriteUnderWay(frameOpen());
    if (pieceWritten_ < piece_.size()) return false;
    if (pieceQuestionAt_ != std::string::npos) pacer_.asked(now);
    pieceQuestionAt_ = std::string::npos;
    return true;
}

// The frame under way is not sent further: the terminal is to show another
// one whole (after a resize, or taken again). Its update, if begun, ends
// with what was sent of it.
void TerminalPlatform::abandonFrame() {
    if (frameStart_ == std::string::npos || queueSent_ >= queue_.size()) return;
    queue_.resize(queueSent_);
    if (queueSent_ > frameStart_) queue_ += (pixels_ ? pixels_->cutShortSequence() : std::string()) + kSynchronizedUpdateEnd;
    else frameStart_ = std::string::npos;
}

// Esc, a signal or the end: what is sent of the piece under way stops at the
// next sequence boundary, the update it was in is ended, and the restore
// follows, written without blocking and given a second in all: a terminal
// that takes output gets all of it, one that does not (or that has gone)
// cannot keep the program from ending. The answers still to come for what
// was sent are awaited within that second, so none reaches the shell. The
// recording gets all of the restore either way: whoever plays the
// recording back needs their terminal put back.
void TerminalPlatform::sendRestore(std::string_view restore) {
    const std::int64_t deadline = RealClock::monotonicNanos() + kRestoreWaitNanos;
    std::size_t cut = 0, sequenceStart = 0;
    while (cut < pieceWritten_) cut = sequenceEnd(piece_, sequenceStart = cut);
    // A picture's string under way is cut where it is and ended.
    const bool insideString =
        cut > pieceWritten_ && beginsString(piece_, sequenceStart) && pieceWritten_ >= earliestStringCut(piece_, sequenceStart);
    if (insideString) cut = pieceWritten_;
    const std::size_t queueBefore = pieceWrittenOfQueue();
    const bool asks = pieceQuestionAt_ != std::string::npos && pieceWritten_ < pieceQuestionEnd() && cut >= pieceQuestionEnd();
    std::string bytes = piece_.substr(pieceWritten_, cut - pieceWritten_);
    pieceWritten_ = cut;
    const std::size_t queueAfter = pieceWrittenOfQueue();
    std::string after = insideString ? kStringTerminator : "";
    if (frameOpen()) after += (pixels_ ? pixels_->cutShortSequence() : std::string()) + kSynchronizedUpdateEnd;
    after += restore;
    bytes += after;
    const std::size_t written = writeWhole(bytes, deadline);
    const std::int64_t now = RealClock::monotonicNanos();
    pacer_.wrote(written, now);
    if (asks && written > 0) pacer_.asked(now);
    record(std::string_view(queue_).substr(queueBefore, queueAfter - queueBefore), true);
    record(after, false);
    queue_.clear();
    piece_.clear();
    queueSent_ = pieceWritten_ = pieceFrom_ = 0;
    pieceQuestionAt_ = frameStart_ = std::string::npos;
    signals_.setWriteUnderWay(false);
    awaitAnswers(deadline);
    pacer_.forgetQuestions();
    questionsOpen_ = false;
}

// Reads the terminal's answers still to come, until the last or the
// deadline: a terminal that has answered before answers these too, and any
// that came after the program had ended would be typed into the shell.
// DA1's answer to the questions of the start is among them while it has
// not come, if the terminal has answered anything.
void TerminalPlatform::awaitAnswers(std::int64_t deadlineNanos) {
    if (!asking_) return;
    while (!hungUp_ && ((pacer_.heardFrom() && pacer_.awaitingAnswers()) || (questionsOpen_ && answerHeard_))) {
        const std::int64_t left = deadlineNanos - RealClock::monotonicNanos();
        if (left <= 0) return;
        pollfd p{keyboardFd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left / 1'000'000) + 1) <= 0) continue;
        readKeyboard(RealClock::monotonicNanos());
    }
}

// Until every byte is taken, the terminal is gone, or the deadline passes.
// A terminal that would block is tried again every few milliseconds: a pty
// tells it can take more only once it has taken nearly all. Returns how
// many bytes the terminal took.
std::size_t TerminalPlatform::writeWhole(std::string_view bytes, std::int64_t deadlineNanos) {
    std::size_t done = 0;
    while (!hungUp_ && done < bytes.size()) {
        const ssize_t n = write(writeFd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
            hungUp_ = true;
            break;
        }
        const std::int64_t left = deadlineNanos - RealClock::monotonicNanos();
        if (left <= 0) break;
        pollfd p{writeFd_, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left / 1'000'000 + 1, 10)));
    }
    return done;
}

// What is drawn takes the terminal's size; the recording, the first time,
// its header, then a resize event.
void TerminalPlatform::resizeToTerminal() {
    const bool known = resizeRenderers();
    winsize size{};
    ioctl(settings_.outputFd, TIOCGWINSZ, &size);
    const int columns = known ? size.ws_col : 0;
    const int rows = known ? size.ws_row : 0;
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

// The terminal is to show the screen whole (its size or contents changed):
// the frame under way is given up and the next is a repaint.
void TerminalPlatform::repaintNow() {
    abandonFrame();
    frameWanted_ = true;
    pump(RealClock::monotonicNanos());
}

void TerminalPlatform::presentFrame() {
    handleSignals();
    if (!entered_) return;
    frameWanted_ = true;
    pump(RealClock::monotonicNanos());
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
            // Before anything is asked, any byte is typed; after, what is
            // no answer.
            keyTyped_ = keyTyped_ || (settings_.anyKeyEnds && !awaitingAnswers());
            decoder_.feed({buffer, static_cast<std::size_t>(n)}, now);
            takeReplies(now);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            return;
        } else {
            hungUp_ = true;
            return;
        }
    }
}

// The status reports answer for what was sent; until DA1's answer comes,
// every other reply is an answer to the questions asked at the start.
void TerminalPlatform::takeReplies(std::int64_t now) {
    while (const auto reply = decoder_.takeReply()) {
        answerHeard_ = true;
        if (reply->isStatusReport()) pacer_.answered(now);
        else if (questionsOpen_ && answers_.take(*reply)) questionsOpen_ = false;
    }
    decoder_.expectReplies(awaitingAnswers());
    keyTyped_ = keyTyped_ || (settings_.anyKeyEnds && decoder_.typedBytes() > 0);
}

// Sleeps until the next timer tick, waking early for keys, answers and
// signals, and sending the terminal what it takes meanwhile.
void TerminalPlatform::waitForTick() {
    handleSignals();
    std::int64_t now = RealClock::monotonicNanos();
    pump(now);
    const std::int64_t wait = std::max<std::int64_t>(0, clock_.nextTickAt(now) - now);
    pollfd fds[3] = {{signals_.wakeFd(), POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLOUT, 0}};
    if (keyboardIsTerminal_ && !hungUp_) fds[1].fd = keyboardFd_;
    if (entered_ && !hungUp_ && pieceWritten_ < piece_.size()) fds[2].fd = writeFd_;
    const timespec timeout{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
    ppoll(fds, 3, &timeout, nullptr);
    if (fds[0].revents & POLLIN) signals_.drainWake();
    now = RealClock::monotonicNanos();
    if (fds[1].revents) readKeyboard(now);
    pump(now);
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
        const std::optional<PolledKey> key = decoder_.take(now);
        keyTyped_ = keyTyped_ || (settings_.anyKeyEnds && decoder_.typedBytes() > 0);
        if (keyTyped_) return PolledKey::stop(0);
        if (key) return *key;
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
