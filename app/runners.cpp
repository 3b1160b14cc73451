/*
 * Turns how a run ended into stderr lines and an exit status, and the options into the values the
 * engine and the terminal take. A run that cannot go ahead gets its status at once, 2 or 1; one
 * that was played goes through finishRun, which merges its own status with the key wait's and the
 * outputs'.
 */
#include "app/runners.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/posix/output_file.h"

namespace leafshow {

int usageFailure(const std::string& problem) {
    std::fprintf(stderr, "leafshow: %s\n%s\n", problem.c_str(), kUsageHint);
    return 2;
}

int runFailure(const std::string& problem) {
    std::fprintf(stderr, "leafshow: %s\n", problem.c_str());
    return 1;
}

int openFailure(const OpenProblem& problem) { return problem.commandLine ? usageFailure(problem.text) : runFailure(problem.text); }

int finishRun(Platform& platform, const PlayOutcome& outcome, std::span<const std::string> outputProblems) {
    int status = outcome.exitStatus;
    if (outcome.fault) {
        std::fputs(faultReport(*outcome.fault).c_str(), stderr);
        std::fflush(stderr);
        // A status from the key wait replaces the outcome's: 1 and then 129 end as 129. Without
        // one, a fault still never ends as 0.
        if (auto keyStatus = platform.awaitKeyAfterFault()) status = *keyStatus;
        else if (status == 0) status = 1;
    }
    for (const std::string& problem : outputProblems) std::fprintf(stderr, "leafshow: %s\n", problem.c_str());
    // Only a 0 changes, so a run that ended with 143 keeps it.
    if (!outputProblems.empty() && status == 0) status = 1;
    return status;
}

PlayRange playRange(const Options& options) { return {options.fromFrame, options.toFrame}; }

std::optional<std::string> sharedFileProblem(const Options& options) {
    std::vector<NamedFile> outputs, inputs;
    for (const OptionRow& row : optionTable()) {
        // A null row.file marks an option that names no file.
        if (!row.file || (options.*row.file).empty()) continue;
        const bool output = row.kind == ValueKind::OutputFile;
        const int standardFd = !row.dashIsStandardStream ? -1 : output ? STDOUT_FILENO : STDIN_FILENO;
        (output ? outputs : inputs).push_back({row.name, options.*row.file, standardFd});
    }
    // The overload that takes the two lists, not a recursion.
    return sharedFileProblem(outputs, inputs);
}

TerminalColours terminalColours(ColourMode mode) {
    switch (mode) {
    case ColourMode::Ansi16: return TerminalColours::Ansi16;
    case ColourMode::Palette256: return TerminalColours::Palette256;
    // Leaves the switch, so the return below also serves a value outside the enum.
    case ColourMode::TrueColour: break;
    }
    return TerminalColours::TrueColour;
}

TerminalDrawing terminalDrawing(DrawMode mode) {
    switch (mode) {
    case DrawMode::Text: return TerminalDrawing::Text;
    case DrawMode::Kitty: return TerminalDrawing::Kitty;
    case DrawMode::Sixel: return TerminalDrawing::Sixel;
    case DrawMode::Auto: break;
    }
    return TerminalDrawing::Auto;
}

}  // namespace leafshow
