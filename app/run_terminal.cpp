#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/output_file.h"
#include "app/runners.h"
#include "content/content_stream.h"
#include "core/quoting.h"
#include "platform/ansi/asciicast.h"
#include "platform/terminal/terminal.h"

namespace leafshow {

// The recording is written in place, not put in place at the end: whatever
// ends the show (Esc, a signal, a fault, a crash or a kill), every frame sent
// until then is in the file. A show that never began (no terminal to play
// in) leaves an existing file as it was and creates none. It is complete
// before the key wait of a fault report, which may last.
int runTerminal(const Options& options) {
    const int keyboardFd = standardInputIfOpen();  // before a file could take its number
    AsciicastWriter recording;
    if (!options.record.empty() && !recording.open(followLinks(options.record), options.record)) {
        return usageFailure("cannot write " + quoted(options.record) + ": " + std::strerror(errno));
    }
    TerminalSettings settings;
    settings.cellWidth = options.narrow ? CellWidth::One : options.wide ? CellWidth::Two : CellWidth::Fit;
    if (options.colours) settings.colours = terminalColours(*options.colours);
    settings.anyKeyEnds = options.screensaver;
    settings.inputFd = keyboardFd;
    if (recording.isOpen()) settings.recording = &recording;
    TerminalPlatform platform(settings);
    const PlayOutcome outcome = play(platform, builtinContentRecords(), playRange(options));
    std::vector<std::string> problems;
    if (auto problem = recording.close()) problems.push_back(*problem);
    return finishRun(platform, outcome, problems);
}

}  // namespace leafshow
