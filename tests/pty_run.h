// Runs leafshow on a pseudo-terminal as a shell with job control would: in
// a process group of its own that is the terminal's foreground group, with a
// parent in the same session that reports when it stops, continues or ends
// (and that ignores SIGHUP, so a hang-up reaches the program only as the
// terminal gone). Everything it writes goes through a real terminal emulator.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/child_process.h"
#include "tests/vterm_screen.h"

namespace leafshow::testing {

struct PtySetup {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env = {{"TERM", "xterm-256color"}};  // "" value: unset
    int columns = 80;
    int rows = 25;
    std::optional<std::string> input;      // standard input from a pipe with these bytes, not the terminal
    std::optional<std::string> inputPath;  // standard input from this file, not the terminal; "": closed
    bool hangUpBlocked = false;            // SIGHUP blocked in the program, as a parent may leave it
    // The terminal answers what the program asks it (a status request...),
    // as terminals do; without, it is one that never answers.
    bool answers = true;
    // Answers of a terminal that draws pixels, beside libvterm's own: each
    // request seen in what the program writes is answered, before libvterm
    // answers what came with it (DA1 last).
    std::vector<std::pair<std::string, std::string>> alsoAnswers;
    // The terminal holds what comes inside a synchronized update, answers
    // included, until the update ends, as kitty does.
    bool holdsUpdates = false;
    // A cell's size in pixels, as the terminal gives its size; 0: none given.
    int cellWidth = 0, cellHeight = 0;
    // The terminal reads what the program writes at most this many bytes a
    // second, as at the end of a slow link; 0: as fast as it comes.
    double readBytesPerSecond = 0;
    // For the program, as ChildSetup has them.
    std::optional<mode_t> umask;
    std::vector<ResourceLimit> limits;
    std::vector<int> ignoredSignals;
};

class PtyRun {
public:
    explicit PtyRun(const PtySetup& setup);
    ~PtyRun();
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    // Reads what the program writes until done() holds or the time runs out.
    bool pumpUntil(const std::function<bool()>& done, double seconds = 20);
    bool waitForFrames(int count, double seconds = 20);
    // Waits for the program to end, then takes what it wrote last: the pty
    // hands written bytes to the master side a moment after write() returns.
    bool waitForExit(double seconds = 20);

    void send(const std::string& bytes);
    void signal(int number);
    // Closes the terminal's other side, as closing a terminal window does:
    // the program's terminal is hung up. Nothing more is read from it.
    void hangUp();
    void resize(int columns, int rows);
    // Continues a stopped program as a shell's bg does (the terminal stays
    // with the shell) or as fg does (the program's group gets it).
    void continueInBackground();
    void continueInForeground();

    VtermScreen& terminal() { return terminal_; }
    int framesEnded() const { return framesEnded_; }
    // Called each time a synchronized update ends, the emulator showing it.
    std::function<void()> onFrameEnd;

    bool exited() const { return exitStatus_.has_value(); }
    // As a shell gives it: 128 + the signal for a program killed by one.
    int exitStatus() const { return exitStatus_.value_or(-1); }
    // The signal that killed the program, 0 when it exited.
    int killedBy() const { return killedBy_; }
    bool stopped() const { return stopped_; }
    const std::string& errors() const { return errors_; }
    const std::string& output() const { return output_; }
    // What the terminal answered, in order.
    const std::string& answered() const { return answered_; }

    // What was typed on the terminal and never read: what the shell would
    // read next, once the program has ended.
    std::string inputLeft();

    // The terminal's modes now, and as they were before the program started.
    termios modes() const;
    const termios& modesBefore() const { return before_; }

private:
    void readOutput(int timeoutMs);
    void feed(const char* bytes, std::size_t count);
    void feedTerminal(std::string_view bytes, bool endOfRead);
    void readReports();

    int master_ = -1;
    int slave_ = -1;  // held open to read the modes
    int errorPipe_ = -1;
    int reportPipe_ = -1;
    int releasePipe_ = -1;  // closing it lets the session leader go
    int commandPipe_ = -1;  // to the session leader: 'b' or 'f'
    pid_t leader_ = -1;
    pid_t program_ = -1;
    termios before_{};
    VtermScreen terminal_;
    std::string output_, errors_, reports_, answered_;
    bool answers_ = true;
    std::vector<std::pair<std::string, std::string>> alsoAnswers_;
    int cellWidth_ = 0, cellHeight_ = 0;
    bool holdsUpdates_ = false;
    std::string seen_;  // the end of what was written, for a request a read cut in two
    double readBytesPerSecond_ = 0;
    double readCredit_ = 0;
    std::int64_t creditAt_ = 0;
    std::string unfed_;          // what was read and not yet fed: the start of a marker, or what may yet be a frame's end
    std::string heldCharacter_;  // the start of a UTF-8 character or a device control string a read ended in
    bool inFrame_ = false;
    int framesEnded_ = 0;
    bool stopped_ = false;
    std::optional<int> exitStatus_;
    int killedBy_ = 0;
};

// The terminal is as it was before the program: same modes (what `stty -g`
// prints), cursor shown, main screen, default colours, every synchronized
// update ended exactly once. Empty when it is.
std::string differenceFromRestored(PtyRun& run);

}  // namespace leafshow::testing
