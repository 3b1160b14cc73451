// The life of the program on a platform: open the screen, build everything
// from the content, then one frame per clock tick until Esc.
#pragma once

#include <cstdint>
#include <optional>

#include "content/content_stream.h"
#include "core/fault.h"
#include "core/machine.h"

namespace leafshow {

struct PlayRange {
    std::int64_t fromFrame = 1;               // frames before it are skipped, not shown
    std::optional<std::int64_t> toFrame;      // end after this frame, as if Esc came in it
};

struct PlayOutcome {
    int exitStatus = 0;
    std::optional<Fault> fault;  // set when a fault stopped the program
    std::int64_t lastFrame = 0;  // the last frame computed (0 when none)
};

// Runs the program; the screen is closed again on every path out.
PlayOutcome play(Platform& platform, ContentRecords content, const PlayRange& range);

// The end of a frame: reads the clock until it reaches the deadline. A reading
// below the frame's start means the clock fell back at midnight; that reading
// ends the wait, since the deadline would not come for almost a day.
void waitForDeadline(Platform& platform, float frameStart, float deadline);

}  // namespace leafshow
