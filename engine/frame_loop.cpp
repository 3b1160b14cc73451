#include "engine/frame_loop.h"

#include "engine/numbers.h"
#include "engine/presentation.h"

namespace leafshow {

void waitForDeadline(Platform& platform, float frameStart, float deadline) {
    float reading = platform.readClock();
    while (reading < deadline && !(reading < frameStart)) {
        platform.waitForTick();
        reading = platform.readClock();
    }
}

namespace {

// Frames 1..fromFrame-1 move every frame-loop variable as a full run would,
// one clock tick each, without computing or writing anything.
void skipTo(Presentation& presentation, Platform& platform, std::int64_t fromFrame) {
    const std::int64_t skipped = fromFrame - 1;
    if (skipped <= 0) return;
    for (std::int64_t frame = 1; frame <= skipped; ++frame) presentation.skipFrame();
    presentation.finishSkipping();
    platform.skipTicks(skipped - 1);
    presentation.frameDeadline = store(Ext{platform.readClock()} + Ext{0.01f});
    platform.skipTicks(1);
}

PlayOutcome closeWith(Platform& platform, PlayOutcome outcome) {
    platform.closeTextScreen();
    return outcome;
}

}  // namespace

PlayOutcome play(Platform& platform, ContentRecords content, const PlayRange& range) {
    if (auto fault = platform.openTextScreen()) return closeWith(platform, {1, fault, 0});
    Presentation presentation(platform.screen());
    ContentStream stream(content);
    if (auto fault = presentation.startUp(stream)) return closeWith(platform, {1, fault, 0});
    skipTo(presentation, platform, range.fromFrame);
    for (std::int64_t frame = range.fromFrame;; ++frame) {
        const float frameStart = platform.readClock();
        presentation.frameDeadline = store(Ext{frameStart} + Ext{0.01f});
        std::optional<Fault> fault = presentation.computeFrame();
        platform.presentFrame();
        if (fault) return closeWith(platform, {1, fault, frame});
        waitForDeadline(platform, frameStart, presentation.frameDeadline);
        const PolledKey key = platform.pollKey();
        if (key.stopStatus) return closeWith(platform, {*key.stopStatus, std::nullopt, frame});
        if (key.isEsc() || key.endOfInput || (range.toFrame && frame >= *range.toFrame)) {
            return closeWith(platform, {0, std::nullopt, frame});
        }
    }
}

}  // namespace leafshow
