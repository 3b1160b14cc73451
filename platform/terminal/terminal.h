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
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/machine.h"
#include "platform/ansi/asciicast.h"
#include "platform/ansi/key_decoder.h"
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
    void openKeyboard();
    void closeKeyboard();
    void enterTerminal();
    void leaveTerminal();
    void handleSignals();
    void suspend(int stopSignal);
    void resizeToTerminal();
    void repaintNow();
    void readKeyboard(std::int64_t now);
    void record(std::string_view bytes, bool holdForFrame);
    void send(std::string_view bytes, bool isFrame, bool holdForFrame);
    void sendRestore(std::string_view bytes);
    std::size_t writeWhole(std::string_view bytes, bool isFrame, std::optional<std::int64_t> deadlineNanos);
    double recordingSeconds() const;

    TerminalSettings settings_;
    TerminalRenderer renderer_;
    KeyDecoder decoder_;
    RealClock clock_;
    SignalOwner signals_;
    std::int64_t startNanos_ = 0;

    int keyboardFd_ = -1;          // where keys come from; -1: nowhere
    bool keyboardOpened_ = false;  // keyboardFd_ is /dev/tty, opened here and closed on the way out
    bool keyboardIsTerminal_ = false;
    int modesFd_ = -1;      // the terminal whose modes are changed
    termios savedModes_{};  // as found; put back on the way out
    bool opened_ = false;   // signal handlers installed, modes saved
    bool entered_ = false;  // raw mode and the alternate screen in force
    bool inputEnded_ = false;
    bool keyTyped_ = false;   // with anyKeyEnds: the show is over
    bool hungUp_ = false;     // the terminal has gone: reads find it gone, or writes fail
    bool cutShort_ = false;   // a signal ended a write part way
    bool frameOpen_ = false;  // ... and it was a frame's, its synchronized update begun and not ended
    bool headerWritten_ = false;
    std::string frameBytes_;
    std::string pendingRecord_;  // set-up bytes, recorded with the first frame
};

}  // namespace leafshow
