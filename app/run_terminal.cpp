#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/runners.h"
#include "content/content_stream.h"
#include "core/quoting.h"
#include "platform/ansi/asciicast.h"
#include "platform/posix/output_file.h"
#include "platform/posix/same_terminal.h"
#include "platform/terminal/terminal.h"

namespace leafshow {

namespace {

// The terminal the show is drawn on (standard output), or the one the
// program was started from, by any of their names.
bool isTheShowsTerminal(int fd) {
    if (fd < 0) return false;
    if (isSameTerminal(fd, STDOUT_FILENO)) return true;
    const int controlling = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (controlling < 0) return false;
    const bool same = isSameTerminal(fd, controlling);
    ::close(controlling);
    return same;
}

}  // namespace

// The recording is written in place, not put in place at the end: whatever
// ends the show (Esc, a signal, a fault, a crash or a kill), every frame sent
// until then is in the file. A show that never began (no terminal to play
// in) leaves an existing file as it was and creates none. It is complete
// before the key wait of a fault report, which may last. It is never the
// terminal itself: the recording would be drawn over the show, and stay on
// the screen after it.
int runTerminal(const Options& options) {
    const int keyboardFd = standardInputIfOpen();  // before a file could take its number
    AsciicastWriter recording;
    if (!options.record.empty() && !recording.open(followLinks(options.record), options.record)) {
        return runFailure("cannot write " + quoted(options.record) + ": " + std::strerror(errno));
    }
    if (isTheShowsTerminal(recording.fd())) {
        return usageFailure("--record " + quoted(options.record) + " is the terminal the show plays in; name a file");
    }
    TerminalSettings settings;
    settings.cellWidth = options.narrow ? CellWidth::One : options.wide ? CellWidth::Two : CellWidth::Fit;
    if (options.colours) settings.colours = terminalColours(*options.colours);
    settings.anyKeyEnds = options.screensaver;
    settings.drawing = terminalDrawing(options.draw);
    settings.needsTerminalColours = options.draw == DrawMode::Text || options.draw == DrawMode::Auto;
    settings.squarePixels = options.square;
    settings.inputFd = keyboardFd;
    if (recording.isOpen()) settings.recording = &recording;
    TerminalPlatform platform(settings);
    const PlayOutcome outcome = play(platform, builtinContentRecords(), playRange(options));
    std::vector<std::string> problems;
    if (auto problem = recording.close()) problems.push_back(*problem);
    return finishRun(platform, outcome, problems);
}

}  // namespace leafshow
