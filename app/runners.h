// One runner per backend; main picks one from the options. Each returns the
// program's exit status and is the only place (with main) that prints.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "engine/frame_loop.h"
#include "platform/headless/headless.h"
#include "core/machine.h"
#include "platform/ansi/terminal_renderer.h"

namespace leafshow {

int runHeadless(const Options& options);
int runTerminal(const Options& options);
int runWindow(const Options& options);

// A bad command line: the problem and a usage hint on stderr; exit status 2.
int usageFailure(const std::string& problem);

// After play: a fault is reported on stderr, followed by the closing line and
// a wait for one key. Returns the exit status.
int finishPlay(Platform& platform, const PlayOutcome& outcome);

PlayRange playRange(const Options& options);

// Headless outputs asked for on the command line. Each opens its file at once,
// so a path that cannot be written is a usage error before anything runs;
// the problem comes back as the message to show.
using FrameSinks = std::vector<std::unique_ptr<FrameSink>>;
std::optional<std::string> addRecordingSink(const Options& options, FrameSinks& sinks);  // --record
// The terminal encoding of a --colors choice.
TerminalColours terminalColours(ColourMode mode);
std::optional<std::string> addExportSinks(const Options& options, FrameSinks& sinks);    // --png, --gif, --y4m

}  // namespace leafshow
