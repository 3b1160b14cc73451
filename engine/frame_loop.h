// The life of the program on a platform: open the screen, build everything
// from the content, then one frame per clock tick until Esc.
//
// The loop is a player that a host steps. A host that can block (headless,
// terminal, window) runs it with play(); one with an event loop of its own
// (a page called back once per animation frame, a server running many shows)
// calls step() whenever it likes and waits as it is told. The order of a
// frame never changes: clock reading, the frame's work, the frame shown, the
// wait on the clock, one key poll.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "content/content_stream.h"
#include "core/fault.h"
#include "core/machine.h"
#include "engine/presentation.h"

namespace leafshow {

struct PlayRange {
    std::int64_t fromFrame = 1;           // frames before it are skipped, not shown
    std::optional<std::int64_t> toFrame;  // end after this frame, as if Esc came in it
};

struct PlayOutcome {
    int exitStatus = 0;
    std::optional<Fault> fault;  // set when a fault stopped the program
    std::int64_t lastFrame = 0;  // the last frame computed (0 when none)
};

// What a step leaves the host to do next.
struct PlayerStep {
    enum class Next {
        Frame,  // step again now: the next frame is due
        Wait,   // step again once the clock has moved on (the next tick)
        Ended,  // the show is over: outcome says how; the screen is closed
    };
    Next next = Next::Frame;
    PlayOutcome outcome;  // with Ended
};

class Player {
public:
    // The platform must outlive the player; the content is read by start().
    Player(Platform& platform, ContentRecords content, PlayRange range);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Start-up, once: opens the screen, builds everything from the content
    // and skips the frames before fromFrame. Then step() plays.
    PlayerStep start();
    // As much of the show as the clock allows without waiting: finishes the
    // wait of the frame shown last (taking its key poll when the clock has
    // reached its deadline), or computes and shows the next frame and reads
    // the clock once for its wait. Once ended, says so again.
    PlayerStep step();

    bool ended() const { return phase_ == Phase::Ended; }
    // The last frame computed, 0 before the first.
    std::int64_t lastFrame() const { return lastFrame_; }

private:
    enum class Phase { StartUp, Frame, Waiting, Ended };

    PlayerStep finishWait();
    PlayerStep end(PlayOutcome outcome);

    Platform& platform_;
    ContentRecords content_;
    PlayRange range_;
    Presentation presentation_;
    Phase phase_ = Phase::StartUp;
    std::int64_t frame_ = 0;  // the frame being played
    std::int64_t lastFrame_ = 0;
    float frameStart_ = 0;
    PlayOutcome outcome_;  // once ended
};

// Asked between two steps of the frame loop: an exit status ends the run
// there, the show's own end notwithstanding (a signal, an output that can no
// longer be written).
using StopCheck = std::function<std::optional<int>()>;

// Runs the program on a host that can block, waiting in waitForTick, until
// the show ends or stopped() gives a status; the screen is closed again on
// every path out.
PlayOutcome play(Platform& platform, ContentRecords content, const PlayRange& range, const StopCheck& stopped = {});

}  // namespace leafshow
