#include <cstdio>

#include "app/runners.h"
#include "content/content_stream.h"
#include "platform/ansi/asciicast.h"
#include "platform/terminal/terminal.h"

namespace leafshow {

namespace {

// Options that belong to another backend, with the one they need.
std::optional<std::string> optionForAnotherBackend(const Options& options) {
    const std::pair<bool, const char*> others[] = {
        {!options.dumpScreen.empty(), "--dump-screen works only with --headless"},
        {!options.keys.empty(), "--keys works only with --headless (in the terminal, redirect standard input)"},
        {!options.font.empty(), "--font works only with --window, --png, --gif or --y4m"},
        {options.square, "--square works only with --window, --png, --gif or --y4m"},
        {options.scale.has_value(), "--scale works only with --window, --png, --gif or --y4m"},
        {!options.screenshot.empty(), "--screenshot works only with --window"},
        {!options.png.empty(), "--png works only with --headless"},
        {!options.gif.empty(), "--gif works only with --headless"},
        {!options.y4m.empty(), "--y4m works only with --headless"},
    };
    for (const auto& [given, problem] : others) {
        if (given) return std::string(problem);
    }
    return std::nullopt;
}

}  // namespace

int runTerminal(const Options& options) {
    if (auto problem = optionForAnotherBackend(options)) return usageFailure(*problem);
    AsciicastWriter recording;
    if (!options.record.empty() && !recording.open(options.record)) {
        return usageFailure("cannot write the recording file '" + options.record + "'");
    }
    TerminalSettings settings;
    settings.cellWidth = options.narrow ? CellWidth::One : options.wide ? CellWidth::Two : CellWidth::Fit;
    if (options.colours) settings.colours = terminalColours(*options.colours);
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
