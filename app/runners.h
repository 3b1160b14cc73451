// One runner per host; main picks one from the options. Each returns the
// program's exit status and is the only place (with main) that prints.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "app/options.h"
#include "core/machine.h"
#include "engine/frame_loop.h"
#include "platform/ansi/terminal_query.h"
#include "platform/ansi/terminal_renderer.h"
#include "platform/posix/output_file.h"
#include "render/psf_font.h"

namespace leafshow {

int runTerminal(const Options& options);
// The font, built in or the one --font named, is read once by main.
int runHeadless(const Options& options, const Font& font);
int runWindow(const Options& options, const Font& font);

// What every runner shares.

// A bad command line: the problem and a usage hint on stderr; exit status 2.
// Only for what the command line itself gets wrong: its words, and what
// they ask that is never done (one file named twice, binary output to a
// terminal).
int usageFailure(const std::string& problem);
// A sound command line that cannot be carried out: the system refused a
// file (missing, not permitted, no descriptor or space left), memory ran
// out, or an input is not what it should be. The problem on stderr without
// the hint, which would not help; exit status 1.
int runFailure(const std::string& problem);
// An output that could not be opened, as its problem says.
int openFailure(const OpenProblem& problem);

// The end of a run: a fault is reported on stderr, followed by the closing
// line and a wait for one key; then each output that could not be written
// is told on a line of its own. Returns the exit status: the outcome's (or
// the key wait's), and 1 where that was 0 but an output failed.
int finishRun(Platform& platform, const PlayOutcome& outcome, std::span<const std::string> outputProblems = {});

PlayRange playRange(const Options& options);

// Two outputs the options name that are one file, or an output that is one
// of the files they read: the problem, from the rows of the options that
// name files (see sharedFileProblem in platform/posix/output_file.h).
std::optional<std::string> sharedFileProblem(const Options& options);

// The terminal encoding of a --colors choice.
TerminalColours terminalColours(ColourMode mode);
// The terminal drawing of a --draw choice.
TerminalDrawing terminalDrawing(DrawMode mode);

}  // namespace leafshow
