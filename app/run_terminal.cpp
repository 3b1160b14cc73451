#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/runners.h"
#include "content/content_stream.h"
#include "platform/ansi/asciicast.h"
#include "platform/terminal/terminal.h"

namespace leafshow {

int runTerminal(const Options& options) {
    AsciicastWriter recording;
    if (!options.record.empty() && !recording.open(options.record)) {
        return usageFailure("cannot write '" + options.record + "': " + std::strerror(errno));
    }
    TerminalSettings settings;
    settings.cellWidth = options.narrow ? CellWidth::One : options.wide ? CellWidth::Two : CellWidth::Fit;
    if (options.colours) settings.colours = terminalColours(*options.colours);
    settings.anyKeyEnds = options.screensaver;
    if (recording.isOpen()) settings.recording = &recording;
    TerminalPlatform platform(settings);
    const PlayOutcome outcome = play(platform, builtinContentRecords(), playRange(options));
    int status = finishPlay(platform, outcome);
    const bool nothingRecorded = recording.isOpen() && recording.isEmpty();
    if (nothingRecorded) {
        // The screen never opened: an empty file is no recording at all.
        recording.close();
        std::remove(options.record.c_str());
    } else if (auto problem = recording.close()) {
        std::fprintf(stderr, "leafshow: %s\n", problem->c_str());
        if (status == 0) status = 1;
    }
    return status;
}

}  // namespace leafshow
