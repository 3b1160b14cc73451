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
    void waitForTick() override { tickPasses(); }
    // The host's wait for the clock to move on, blocking or not.
    void tickPasses() {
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

// The two ways a host runs the frame loop: play(), which blocks in
// waitForTick, and stepping the player by hand, as a host with an event loop
// of its own does: when told to wait, it lets its clock move on by itself.
enum class Host { Blocking, Stepping };

PlayOutcome runOn(Host host, ScriptedPlatform& platform, ContentRecords content, PlayRange range) {
    if (host == Host::Blocking) return play(platform, content, range);
    Player player(platform, content, range);
    PlayerStep step = player.start();
    while (step.next != PlayerStep::Next::Ended) {
        if (step.next == PlayerStep::Next::Wait) platform.tickPasses();
        step = player.step();
    }
    return step.outcome;
}

class FrameLoopOnHost : public ::testing::TestWithParam<Host> {};
INSTANTIATE_TEST_SUITE_P(Hosts, FrameLoopOnHost, ::testing::Values(Host::Blocking, Host::Stepping),
                         [](const ::testing::TestParamInfo<Host>& p) { return p.param == Host::Blocking ? "Blocking" : "Stepping"; });

TEST_P(FrameLoopOnHost, OneFramePerTickWhenTheWorkFits) {
    ScriptedPlatform platform;
    const PlayOutcome outcome = runOn(GetParam(), platform, builtinContentRecords(), upTo(5));
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_FALSE(outcome.fault);
    EXPECT_EQ(outcome.lastFrame, 5);
    EXPECT_EQ(platform.frameTicks, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(platform.waits, 5);
    EXPECT_EQ(platform.polls, 5);
}

TEST_P(FrameLoopOnHost, OverrunningFramesFollowBackToBack) {
    ScriptedPlatform platform;
    platform.ticksOfWork = 2;
    runOn(GetParam(), platform, builtinContentRecords(), upTo(3));
    EXPECT_EQ(platform.frameTicks, (std::vector<std::int64_t>{2, 4, 6}));
    EXPECT_EQ(platform.waits, 0);  // the first reading already reaches the deadline
}

// Only a one-character 27 ends the program; any other key is taken and
// dropped, one per frame, so Esc behind k keys ends frame k + 1.
TEST_P(FrameLoopOnHost, KeysAreTakenOnePerFrame) {
    struct Case {
        const char* name;
        std::vector<PolledKey> keys;
        std::int64_t lastFrame;
    } const cases[] = {
        {"esc during start-up", {PolledKey::character(27)}, 1},
        {"esc behind three keys",
         {PolledKey::character('a'), PolledKey::character(3), PolledKey::extended(72), PolledKey::character(27)},
         4},
        {"scan code 27 is not esc", {PolledKey::extended(27), PolledKey::none(), PolledKey::character(27)}, 3},
        {"end of input", {PolledKey::character('x'), PolledKey::inputEnded()}, 2},
    };
    for (const Case& c : cases) {
        ScriptedPlatform platform;
        platform.keys.assign(c.keys.begin(), c.keys.end());
        const PlayOutcome outcome = runOn(GetParam(), platform, builtinContentRecords(), upTo(100));
        EXPECT_EQ(outcome.lastFrame, c.lastFrame) << c.name;
        EXPECT_EQ(outcome.exitStatus, 0) << c.name;
    }
}

TEST_P(FrameLoopOnHost, StopRequestEndsWithItsStatus) {
    ScriptedPlatform platform;
    platform.keys = {PolledKey::none(), PolledKey::stop(143)};
    const PlayOutcome outcome = runOn(GetParam(), platform, builtinContentRecords(), upTo(100));
    EXPECT_EQ(outcome.lastFrame, 2);
    EXPECT_EQ(outcome.exitStatus, 143);
}

// The clock falls back to 0 at midnight; the frame that sees it still ends
// at the next tick instead of waiting for a deadline almost a day away.
TEST_P(FrameLoopOnHost, MidnightDoesNotHang) {
    ScriptedPlatform platform(kTicksPerDay - 3);
    const PlayOutcome outcome = runOn(GetParam(), platform, builtinContentRecords(), upTo(8));
    EXPECT_EQ(outcome.lastFrame, 8);
    EXPECT_EQ(platform.clock().elapsed(), 8);
    EXPECT_EQ(platform.waits, 8);
    EXPECT_LT(platform.readClock(), 1.0f);
}

// Starting at frame K gives, from K on, the very frames an uninterrupted run shows.
TEST_P(FrameLoopOnHost, StartingLaterGivesTheSameFrames) {
    auto screenAfter = [](std::int64_t from, std::int64_t to) {
        ScriptedPlatform platform;
        const PlayOutcome outcome = runOn(GetParam(), platform, builtinContentRecords(), {from, to});
        EXPECT_EQ(outcome.lastFrame, to);
        return std::make_pair(platform.screen().memory(), platform.clock().elapsed());
    };
    const auto full = screenAfter(1, 2500);
    for (std::int64_t from : {2, 1000, 2499, 2500}) EXPECT_EQ(screenAfter(from, 2500), full) << "from " << from;
}

// A host called back at its own rate, here three times a tick as a page is
// at 60 Hz, whose clock moves between callbacks whatever the player said:
// it steps until told to wait at every callback, and sees exactly the frames
// and the outcome that play() gives, each frame computed once, at its tick.
TEST(FrameLoop, AHostCallingBackAtItsOwnRateSeesWhatPlayShows) {
    for (const std::int64_t last : {1, 2, 37, 500}) {
        HeadlessPlatform blocking;
        const PlayOutcome played = play(blocking, builtinContentRecords(), {1, last});

        ScriptedPlatform host;
        Player player(host, builtinContentRecords(), {1, last});
        PlayerStep step = player.start();
        std::vector<std::int64_t> computedAtTick;
        for (int callback = 0; step.next != PlayerStep::Next::Ended; ++callback) {
            if (callback % 3 == 0 && callback > 0) host.clock().advance(1);
            for (step = player.step(); step.next == PlayerStep::Next::Frame; step = player.step()) {}
            if (computedAtTick.size() < static_cast<std::size_t>(player.lastFrame())) computedAtTick.push_back(host.clock().elapsed());
            ASSERT_LT(callback, 3 * (last + 2)) << "the player never ended";
        }
        EXPECT_EQ(step.outcome.exitStatus, played.exitStatus) << last;
        EXPECT_EQ(step.outcome.lastFrame, played.lastFrame) << last;
        EXPECT_FALSE(step.outcome.fault) << last;
        EXPECT_EQ(host.screen().memory(), blocking.screen().memory()) << last;
        EXPECT_EQ(host.clock().elapsed(), blocking.clock().elapsed()) << last;
        EXPECT_EQ(host.frameTicks, computedAtTick) << last;
        ASSERT_EQ(host.frameTicks.size(), static_cast<std::size_t>(last));
        for (std::int64_t frame = 0; frame < last; ++frame) EXPECT_EQ(host.frameTicks[static_cast<std::size_t>(frame)], frame);
    }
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
    for (float Presentation::*v :
         {&Presentation::frameCount, &Presentation::wavePhase, &Presentation::swayPhase, &Presentation::swayAmplitude,
          &Presentation::waveBase, &Presentation::scrollPos, &Presentation::scrollLimit}) {
        EXPECT_EQ(computed.*v, skipped.*v);
    }
}

// From frame 18,073,720 on no frame-loop variable moves any more, so every
// later frame is that frame again: a seek to any frame past it lands on the
// same screen, and stops skipping where the variables stop.
TEST(FrameLoop, ASeekPastWhereEveryVariableStopsLandsOnTheSameFrame) {
    auto frameAt = [](std::int64_t frame) {
        HeadlessPlatform platform;
        const PlayOutcome outcome = play(platform, builtinContentRecords(), {frame, frame});
        EXPECT_EQ(outcome.lastFrame, frame);
        return platform.screen().memory();
    };
    const DisplayMemory settled = frameAt(18073721);
    for (std::int64_t frame : {18073722LL, 1000000000LL, 2147483647LL}) EXPECT_EQ(frameAt(frame), settled) << frame;

    TextScreen screenA, screenB;
    Presentation stepped(screenA), sought(screenB);
    for (std::int64_t frame = 1; frame <= 18073725; ++frame) stepped.skipFrame();
    stepped.finishSkipping();
    sought.skipFrames(2147483646);
    for (float Presentation::*v : {&Presentation::frameCount, &Presentation::wavePhase, &Presentation::swayPhase,
                                   &Presentation::swayAmplitude, &Presentation::waveBase, &Presentation::scrollPos}) {
        EXPECT_EQ(stepped.*v, sought.*v);
    }
}

TEST_P(FrameLoopOnHost, FaultsStopTheProgram) {
    const std::vector<std::string_view> shortText = [] {
        std::vector<std::string_view> records(builtinContentRecords().begin(), builtinContentRecords().begin() + 26);
        records.push_back(" \"too short to scroll\"");
        records.push_back(" \" \"");
        return records;
    }();
    const std::vector<std::string_view> noTerminator(builtinContentRecords().begin(), builtinContentRecords().end() - 1);
    struct Case {
        const char* name;
        const std::vector<std::string_view>* records;
        const char* message;
        std::int64_t frames;
    } const cases[] = {
        {"text of 80 or fewer", &shortText, kIllegalFunctionCall, 1},
        {"no terminating blank", &noTerminator, kOutOfData, 0},
    };
    for (const Case& c : cases) {
        ScriptedPlatform platform;
        const PlayOutcome outcome = runOn(GetParam(), platform, *c.records, upTo(100));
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
    Player player(platform, builtinContentRecords(), {1, 3001});
    ASSERT_EQ(player.start().next, PlayerStep::Next::Frame);
    countingAllocations = true;
    while (player.lastFrame() < 3000) {
        if (player.step().next == PlayerStep::Next::Wait) platform.waitForTick();
    }
    countingAllocations = false;
    EXPECT_EQ(allocationsCounted, 0);
}

}  // namespace
}  // namespace leafshow
