// One runner per host; main picks one from the options. Each returns the
// program's exit status and is the only place (with main) that prints.
#pragma once

#include <string>

#include "app/options.h"
#include "core/machine.h"
#include "engine/frame_loop.h"
#include "platform/ansi/terminal_renderer.h"
#include "render/psf_font.h"

namespace leafshow {

int runTerminal(const Options& options);
// The font, built in or the one --font named, is read once by main.
int runHeadless(const Options& options, const Font& font);
int runWindow(const Options& options, const Font& font);

// A bad command line: the problem and a usage hint on stderr; exit status 2.
int usageFailure(const std::string& problem);

// After play: a fault is reported on stderr, followed by the closing line and
// a wait for one key. Returns the exit status.
int finishPlay(Platform& platform, const PlayOutcome& outcome);

PlayRange playRange(const Options& options);

// The terminal encoding of a --colors choice.
TerminalColours terminalColours(ColourMode mode);

}  // namespace leafshow
