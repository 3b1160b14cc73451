#include "engine/frame_loop.h"

#include "engine/numbers.h"

namespace leafshow {

Player::Player(Platform& platform, ContentRecords content, PlayRange range)
    : platform_(platform), content_(content), range_(range), presentation_(platform.screen()) {}

Player::~Player() {
    if (phase_ != Phase::StartUp && phase_ != Phase::Ended) platform_.closeTextScreen();
}

PlayerStep Player::end(PlayOutcome outcome) {
    platform_.closeTextScreen();
    phase_ = Phase::Ended;
    outcome_ = std::move(outcome);
    return step();
}

// Frames 1..fromFrame-1 move every frame-loop variable as a full run would,
// one clock tick each, without computing or writing anything.
PlayerStep Player::start() {
    if (phase_ != Phase::StartUp) return step();
    phase_ = Phase::Frame;
    if (auto fault = platform_.openTextScreen()) return end({1, fault, 0});
    ContentStream stream(content_);
    if (auto fault = presentation_.startUp(stream)) return end({1, fault, 0});
    const std::int64_t skipped = range_.fromFrame - 1;
    if (skipped > 0) {
        presentation_.skipFrames(skipped);
        platform_.skipTicks(skipped - 1);
        presentation_.frameDeadline = storedSum(platform_.readClock(), 0.01f);
        platform_.skipTicks(1);
    }
    frame_ = range_.fromFrame;
    return {};
}

PlayerStep Player::step() {
    switch (phase_) {
    case Phase::StartUp: return start();
    case Phase::Ended: {
        PlayerStep over;
        over.next = PlayerStep::Next::Ended;
        over.outcome = outcome_;
        return over;
    }
    case Phase::Waiting: return finishWait();
    case Phase::Frame: break;
    }
    frameStart_ = platform_.readClock();
    presentation_.frameDeadline = storedSum(frameStart_, 0.01f);
    std::optional<Fault> fault = presentation_.computeFrame();
    platform_.presentFrame();
    lastFrame_ = frame_;
    if (fault) return end({1, fault, frame_});
    phase_ = Phase::Waiting;
    return finishWait();
}

// The wait reads the clock until it reaches the deadline. A reading below
// the frame's start means the clock fell back at midnight; that reading ends
// the wait, since the deadline would not come for almost a day. Then the
// frame's one key poll.
PlayerStep Player::finishWait() {
    const float reading = platform_.readClock();
    if (reading < presentation_.frameDeadline && !(reading < frameStart_)) {
        PlayerStep wait;
        wait.next = PlayerStep::Next::Wait;
        return wait;
    }
    const PolledKey key = platform_.pollKey();
    if (key.stopStatus) return end({*key.stopStatus, std::nullopt, frame_});
    if (key.isEsc() || key.endOfInput || (range_.toFrame && frame_ >= *range_.toFrame)) return end({0, std::nullopt, frame_});
    ++frame_;
    phase_ = Phase::Frame;
    return {};
}

// A stop wins over the end the show reached meanwhile: whoever asked for it
// (a signal) came first.
PlayOutcome play(Platform& platform, ContentRecords content, const PlayRange& range, const StopCheck& stopped) {
    Player player(platform, content, range);
    for (PlayerStep step = player.start();; step = player.step()) {
        if (stopped) {
            if (const std::optional<int> status = stopped()) return {*status, std::nullopt, player.lastFrame()};
        }
        if (step.next == PlayerStep::Next::Ended) return step.outcome;
        if (step.next == PlayerStep::Next::Wait) platform.waitForTick();
    }
}

}  // namespace leafshow
