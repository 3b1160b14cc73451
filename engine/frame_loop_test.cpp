#include "engine/frame_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "engine/presentation.h"
#include "platform/headless/headless.h"

namespace leafshow {
namespace {

// The emulated machine with a scripted keyboard, and frames whose work can
// be made to outlast the tick.
class ScriptedPlatform : public HeadlessPlatform {
public:
    explicit ScriptedPlatform(std::int64_t startTick = kNoonTick) : HeadlessPlatform(HeadlessKeys::none(), startTick) {}

    std::deque<PolledKey> keys;
    std::int64_t ticksOfWork = 0;  // ticks each frame's work takes
    std::vector<std::int64_t> frameTicks;
    int waits = 0;
    int polls = 0;

    void presentFrame() override {
        clock().advance(ticksOfWork);
        frameTicks.push_back(clock().elapsed());
    }
    void waitForTick() override {
        ++waits;
        HeadlessPlatform::waitForTick();
    }
    PolledKey pollKey() override {
        ++polls;
        if (keys.empty()) return PolledKey::none();
        PolledKey key = keys.front();
        keys.pop_front();
        return key;
    }
};

PlayRange upTo(std::int64_t last) { return {1, last}; }

TEST(FrameLoop, OneFramePerTickWhenTheWorkFits) {
    ScriptedPlatform platform;
    const PlayOutcome outcome = play(platform, builtinContentRecords(), upTo(5));
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_FALSE(outcome.fault);
    EXPECT_EQ(outcome.lastFrame, 5);
    EXPECT_EQ(platform.frameTicks, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(platform.waits, 5);
    EXPECT_EQ(platform.polls, 5);
}

TEST(FrameLoop, OverrunningFramesFollowBackToBack) {
    ScriptedPlatform platform;
    platform.ticksOfWork = 2;
    play(platform, builtinContentRecords(), upTo(3));
    EXPECT_EQ(platform.frameTicks, (std::vector<std::int64_t>{2, 4, 6}));
    EXPECT_EQ(platform.waits, 0);  // the first reading already reaches the deadline
}

// Only a one-character 27 ends the program; any other key is taken and
// dropped, one per frame, so Esc behind k keys ends frame k + 1.
TEST(FrameLoop, KeysAreTakenOnePerFrame) {
    struct Case {
        const char* name;
        std::vector<PolledKey> keys;
        std::int64_t lastFrame;
    } const cases[] = {
        {"esc during start-up", {PolledKey::character(27)}, 1},
        {"esc behind three keys", {PolledKey::character('a'), PolledKey::character(3), PolledKey::extended(72), PolledKey::character(27)}, 4},
        {"scan code 27 is not esc", {PolledKey::extended(27), PolledKey::none(), PolledKey::character(27)}, 3},
        {"end of input", {PolledKey::character('x'), PolledKey::inputEnded()}, 2},
    };
    for (const Case& c : cases) {
        ScriptedPlatform platform;
        platform.keys.assign(c.keys.begin(), c.keys.end());
        const PlayOutcome outcome = play(platform, builtinContentRecords(), upTo(100));
        EXPECT_EQ(outcome.lastFrame, c.lastFrame) << c.name;
        EXPECT_EQ(outcome.exitStatus, 0) << c.name;
    }
}

TEST(FrameLoop, StopRequestEndsWithItsStatus) {
    ScriptedPlatform platform;
    platform.keys = {PolledKey::none(), PolledKey::stop(143)};
    const PlayOutcome outcome = play(platform, builtinContentRecords(), upTo(100));
    EXPECT_EQ(outcome.lastFrame, 2);
    EXPECT_EQ(outcome.exitStatus, 143);
}

// The clock falls back to 0 at midnight; the frame that sees it still ends
// at the next tick instead of waiting for a deadline almost a day away.
TEST(FrameLoop, MidnightDoesNotHang) {
    ScriptedPlatform platform(kTicksPerDay - 3);
    const PlayOutcome outcome = play(platform, builtinContentRecords(), upTo(8));
    EXPECT_EQ(outcome.lastFrame, 8);
    EXPECT_EQ(platform.clock().elapsed(), 8);
    EXPECT_EQ(platform.waits, 8);
    EXPECT_LT(platform.readClock(), 1.0f);
}

// Starting at frame K gives, from K on, the very frames an uninterrupted run shows.
TEST(FrameLoop, StartingLaterGivesTheSameFrames) {
    auto screenAfter = [](std::int64_t from, std::int64_t to) {
        HeadlessPlatform platform;
        const PlayOutcome outcome = play(platform, builtinContentRecords(), {from, to});
        EXPECT_EQ(outcome.lastFrame, to);
        return std::make_pair(platform.screen().memory(), platform.clock().elapsed());
    };
    const auto full = screenAfter(1, 2500);
    for (std::int64_t from : {2, 1000, 2499, 2500}) EXPECT_EQ(screenAfter(from, 2500), full) << "from " << from;
}

TEST(FrameLoop, SkippedFramesMoveEveryVariableAsComputedOnesDo) {
    TextScreen screenA, screenB;
    Presentation computed(screenA), skipped(screenB);
    for (Presentation* p : {&computed, &skipped}) {
        ContentStream content(builtinContentRecords());
        ASSERT_FALSE(p->startUp(content));
    }
    for (int frame = 0; frame < 9000; ++frame) {
        ASSERT_FALSE(computed.computeFrame());
        skipped.skipFrame();
    }
    skipped.finishSkipping();
    for (float Presentation::*v : {&Presentation::frameCount, &Presentation::wavePhase, &Presentation::swayPhase,
                                   &Presentation::swayAmplitude, &Presentation::waveBase, &Presentation::scrollPos,
                                   &Presentation::scrollLimit}) {
        EXPECT_EQ(computed.*v, skipped.*v);
    }
}

TEST(FrameLoop, FaultsStopTheProgram) {
    const std::vector<std::string_view> shortText = [] {
        std::vector<std::string_view> records(builtinContentRecords().begin(), builtinContentRecords().begin() + 26);
        records.push_back(" \"too short to scroll\"");
        records.push_back(" \" \"");
        return records;
    }();
    const std::vector<std::string_view> noTerminator(builtinContentRecords().begin(), builtinContentRecords().end() - 1);
    struct Case { const char* name; const std::vector<std::string_view>* records; const char* message; std::int64_t frames; } const cases[] = {
        {"text of 80 or fewer", &shortText, kIllegalFunctionCall, 1},
        {"no terminating blank", &noTerminator, kOutOfData, 0},
    };
    for (const Case& c : cases) {
        ScriptedPlatform platform;
        const PlayOutcome outcome = play(platform, *c.records, upTo(100));
        ASSERT_TRUE(outcome.fault) << c.name;
        EXPECT_EQ(outcome.fault->message, c.message) << c.name;
        EXPECT_NE(outcome.exitStatus, 0) << c.name;
        EXPECT_EQ(static_cast<std::int64_t>(platform.frameTicks.size()), c.frames) << c.name;
    }
}

}  // namespace
}  // namespace leafshow

// Counts every allocation the program makes while a flag is up.
namespace {
std::atomic<bool> countingAllocations{false};
std::atomic<long> allocationsCounted{0};
}  // namespace

// malloc and free pair up here; the compiler cannot see that new goes to malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (countingAllocations) ++allocationsCounted;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace leafshow {
namespace {

TEST(FrameLoop, FramesAllocateNothing) {
    HeadlessPlatform platform;
    Presentation presentation(platform.screen());
    ContentStream content(builtinContentRecords());
    ASSERT_FALSE(presentation.startUp(content));
    countingAllocations = true;
    for (int frame = 0; frame < 3000; ++frame) {
        const float start = platform.readClock();
        presentation.frameDeadline = start + 0.01f;
        (void)presentation.computeFrame();
        platform.presentFrame();
        waitForDeadline(platform, start, presentation.frameDeadline);
        (void)platform.pollKey();
    }
    countingAllocations = false;
    EXPECT_EQ(allocationsCounted, 0);
}

}  // namespace
}  // namespace leafshow
