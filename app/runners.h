// One runner per backend; main picks one from the options. Each returns the
// program's exit status and is the only place (with main) that prints.
#pragma once

#include <string>

#include "app/options.h"
#include "engine/frame_loop.h"
#include "platform/platform.h"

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

}  // namespace leafshow
