// One frame of the presentation, and the start-up before the first one.
#include <benchmark/benchmark.h>

#include "content/content_stream.h"
#include "engine/presentation.h"
#include "platform/headless/headless.h"

namespace leafshow {
namespace {

// A started presentation, run on to frame 2000 so the counters are typical.
struct StartedPresentation {
    StartedPresentation() {
        ContentStream content(builtinContentRecords());
        (void)presentation.startUp(content);
        for (int frame = 0; frame < 2000; ++frame) (void)presentation.computeFrame();
    }
    TextScreen screen;
    Presentation presentation{screen};
};

// The frame as the program runs it: one new sway sine per frame.
void BM_FrameWithCachedSines(benchmark::State& state) {
    StartedPresentation started;
    Presentation& p = started.presentation;
    for (auto _ : state) {
        p.sampleWave();
        p.overlayPicture();
        p.writeFrame();
        benchmark::DoNotOptimize(p.advanceScroller());
    }
}
BENCHMARK(BM_FrameWithCachedSines);

// The same frame with one sine per cell, as the formula reads.
void BM_FrameWithDirectSines(benchmark::State& state) {
    StartedPresentation started;
    Presentation& p = started.presentation;
    for (auto _ : state) {
        p.sampleWaveDirect();
        p.overlayPicture();
        p.writeFrame();
        benchmark::DoNotOptimize(p.advanceScroller());
    }
}
BENCHMARK(BM_FrameWithDirectSines);

// From nothing to the first frame in display memory: open the screen, read
// the content, build the tables, compute frame 1.
void BM_StartUpToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        HeadlessPlatform platform;
        (void)platform.openTextScreen();
        Presentation presentation(platform.screen());
        ContentStream content(builtinContentRecords());
        benchmark::DoNotOptimize(presentation.startUp(content));
        benchmark::DoNotOptimize(presentation.computeFrame());
        platform.presentFrame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StartUpToFirstFrame)->Unit(benchmark::kMicrosecond);

// Seeking: frames that are skipped, not shown.
void BM_SkipFrame(benchmark::State& state) {
    StartedPresentation started;
    for (auto _ : state) started.presentation.skipFrame();
    benchmark::DoNotOptimize(started.presentation.frameCount);
}
BENCHMARK(BM_SkipFrame);

}  // namespace
}  // namespace leafshow

BENCHMARK_MAIN();
