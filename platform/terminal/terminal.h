// The machine of a real run in the terminal the program was started from:
// the text screen is the terminal's alternate screen, the keyboard is the
// terminal in raw mode (standard input, or the terminal itself, /dev/tty,
// when standard input is closed; redirected standard input gives a byte
// per poll instead), and the clock is the time of day moved on by the
// monotonic clock.
//
// Every change made to the terminal has its undo, run by closeTextScreen on
// every way out; a terminating signal ends the run through the frame loop, a
// stop signal hands the terminal back until the process is continued, and a
// crash puts the terminal back from its signal handler before dying. The
// terminal going away (a read that finds it gone, a write it refuses) is a
// hang-up, with or without SIGHUP: the run ends as SIGHUP ends it.
//
// Keys are read as they come and wait in the PC's keyboard buffer (15 keys;
// more are lost, Esc never), so Esc never waits behind more than 14 keys. As
// a screensaver, the first byte typed ends the show instead. A recording
// never makes the show wait: what its file does not take at once waits in
// memory, up to a bound past which the recording is given up.
//
// The terminal never makes the show wait either. Frames are computed on
// their ticks; the terminal is sent the newest screen (what changed since
// what it was sent last) whenever it has taken the last one, so a slow
// terminal shows fewer frames of a show that keeps its pace. Writes never
// block: what the terminal does not take at once waits for it while keys
// are read. When the keys come from the terminal itself, it is asked after
// each piece it is sent to say when it has processed it (a device status
// request), and what it is sent and has not answered for is kept to about a
// quarter of a second of its link (OutputPacer), so the restore after Esc
// never waits behind more. A terminal that does not answer is written to
// as fast as the system takes it.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/machine.h"
#include "platform/ansi/asciicast.h"
#include "platform/ansi/key_decoder.h"
#include "platform/ansi/output_pacer.h"
#include "platform/ansi/terminal_pixels.h"
#include "platform/ansi/terminal_query.h"
#include "platform/ansi/terminal_renderer.h"
#include "platform/posix/real_clock.h"
#include "platform/posix/signals.h"

namespace leafshow {

// What the environment says the terminal shows: 24-bit colour when
// COLORTERM says so, 256 colours when TERM names them, else the 16 ANSI ones.
TerminalColours detectTerminalColours(const char* colorterm, const char* term);
// TERM unset, empty or "dumb": a terminal that cannot show colour or move the cursor.
bool terminalCannotShowColour(const char* term);

// Standard input, or -1 when it is closed. Asked before anything opens a
// file, as the first file opened would take a closed standard input's number.
int standardInputIfOpen();

struct TerminalSettings {
    CellWidth cellWidth = CellWidth::Fit;
    std::optional<TerminalColours> colours;  // none: what the environment says
    int inputFd = 0;                         // -1: standard input is closed, the keys come from /dev/tty
    int outputFd = 1;
    AsciicastWriter* recording = nullptr;         // gets everything sent, if set
    std::optional<std::int64_t> escapeWaitNanos;  // none: what ESCDELAY says
    // As a screensaver: the first key (any byte typed, or of redirected
    // input) ends the show with exit status 0, instead of Esc alone.
    bool anyKeyEnds = false;
    // What is shown takes the terminal's colours: a terminal whose
    // description lists fewer than 8 (and COLORTERM nothing) is refused
    // unless colours are given. False for what shows without them (pixels
    // the terminal draws itself); with Auto drawing, a terminal is refused
    // only once its answers say it is drawn as text.
    bool needsTerminalColours = true;
    TerminalDrawing drawing = TerminalDrawing::Text;
    bool squarePixels = false;  // pixels drawn: square ones instead of a 4:3 picture
};

class TerminalPlatform final : public Platform {
public:
    explicit TerminalPlatform(TerminalSettings settings);
    ~TerminalPlatform() override;
    TerminalPlatform(const TerminalPlatform&) = delete;
    TerminalPlatform& operator=(const TerminalPlatform&) = delete;

    std::optional<Fault> openTextScreen() override;
    void closeTextScreen() override;
    void presentFrame() override;
    float readClock() override { return clock_.reading(); }
    void waitForTick() override;
    PolledKey pollKey() override;
    std::optional<int> awaitKeyAfterFault() override;

private:
    std::optional<Fault> checkTerminal() const;
    std::optional<Fault> colourRefusal() const;
    TerminalQuestions questionsToAsk() const;
    void askTerminal(TerminalQuestions questions);
    std::optional<Fault> settleDrawing(std::optional<Fault> refusal);
    bool awaitingAnswers() const;
    TerminalPixelArea pixelArea() const;
    std::string restoreSequence() const;
    void openKeyboard();
    void closeKeyboard();
    void enterTerminal();
    void leaveTerminal();
    void handleSignals();
    void suspend(int stopSignal);
    void resizeToTerminal();
    bool resizeRenderers();
    void repaintNow();
    void readKeyboard(std::int64_t now);
    void takeReplies(std::int64_t now);
    void record(std::string_view bytes, bool holdForFrame);
    void openOutput();
    void closeOutput();
    void pump(std::int64_t now);
    bool nextPiece(std::int64_t now);
    bool writePiece(std::int64_t now);
    std::size_t pieceWrittenOfQueue() const;
    std::size_t pieceQuestionEnd() const;
    bool frameOpen() const;
    void abandonFrame();
    void sendRestore(std::string_view restore);
    void awaitAnswers(std::int64_t deadlineNanos);
    std::size_t writeWhole(std::string_view bytes, std::int64_t deadlineNanos);
    double recordingSeconds() const;

    TerminalSettings settings_;
    TerminalRenderer renderer_;
    std::optional<PixelRenderer> pixels_;  // drawn with pixels: how
    bool largestFollowsWindow_ = false;    // the largest sixel picture is the terminal's size, whatever it is
    KeyDecoder decoder_;
    RealClock clock_;
    SignalOwner signals_;
    std::int64_t startNanos_ = 0;

    int keyboardFd_ = -1;          // where keys come from; -1: nowhere
    int writeFd_ = -1;             // where the terminal is written: a non-blocking descriptor of its own, or outputFd
    bool writeFdOpened_ = false;   // writeFd_ was opened here
    bool asking_ = false;          // the terminal's answers come back on keyboardFd_
    bool keyboardOpened_ = false;  // keyboardFd_ is /dev/tty, opened here and closed on the way out
    bool keyboardIsTerminal_ = false;
    int modesFd_ = -1;      // the terminal whose modes are changed
    termios savedModes_{};  // as found; put back on the way out
    bool opened_ = false;   // signal handlers installed, modes saved
    bool entered_ = false;  // raw mode and the alternate screen in force
    bool inputEnded_ = false;
    bool keyTyped_ = false;  // with anyKeyEnds: the show is over
    bool hungUp_ = false;    // the terminal has gone: reads find it gone, or writes fail
    bool headerWritten_ = false;
    // The questions asked at the start: answered in full once DA1's answer
    // has come; until then every reply goes to them.
    TerminalAnswers answers_;
    bool questionsOpen_ = false;
    bool answerHeard_ = false;   // the terminal has answered something
    std::string pendingRecord_;  // what was sent of a frame not yet sent whole (and the set-up before it)

    // What waits to be sent: set-up bytes, then at most one frame, from
    // frameStart_ to the end (npos: none). A new frame is rendered only
    // once the last is sent.
    std::string queue_;
    std::size_t queueSent_ = 0;  // queue_ up to here is in pieces sent or being sent
    std::size_t frameStart_ = std::string::npos;
    bool frameWanted_ = false;  // the screen has a frame the terminal has not been sent
    // The piece being written: queue_ from pieceFrom_ to queueSent_, with
    // the status request (if one is asked) at pieceQuestionAt_.
    std::string piece_;
    std::size_t pieceWritten_ = 0;
    std::size_t pieceFrom_ = 0;
    std::size_t pieceQuestionAt_ = std::string::npos;
    std::size_t pieceQuestionBytes_ = 0;  // the status request, and the update's end and begin around it
    bool pieceQuestionSplits_ = false;
    OutputPacer pacer_;
};

}  // namespace leafshow
