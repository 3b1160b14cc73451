// The engine's frame, a skipped frame and the start-up, timed the same way on
// every target, so a WebAssembly build under Node can be set against the
// native one (bench/run_benchmarks.sh runs both):
//   frame_timing [FRAMES]   (default 200000 frames a run, best of 5 runs)
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "content/content_stream.h"
#include "engine/presentation.h"

namespace leafshow {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The best of five runs of work(), in seconds.
template <typename Work>
double bestOfFive(Work work) {
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        const Clock::time_point start = Clock::now();
        work();
        const double seconds = secondsSince(start);
        if (seconds < best) best = seconds;
    }
    return best;
}

}  // namespace
}  // namespace leafshow

int main(int argc, char** argv) {
    using namespace leafshow;
    const long frames = argc > 1 ? std::atol(argv[1]) : 200000;
    if (frames < 1) return 2;

    TextScreen screen;
    Presentation presentation(screen);
    ContentStream content(builtinContentRecords());
    if (presentation.startUp(content)) return 1;
    // From frame 2000 on, so the counters are typical; the scroller comes to
    // rest at 8707 and keeps writing its last window.
    for (int frame = 0; frame < 2000; ++frame) (void)presentation.computeFrame();
    const double frameSeconds = bestOfFive([&] {
        for (long i = 0; i < frames; ++i) (void)presentation.computeFrame();
    });
    const double skipSeconds = bestOfFive([&] {
        for (long i = 0; i < frames * 10; ++i) presentation.skipFrame();
    });
    const double startSeconds = bestOfFive([&] {
        for (int i = 0; i < 100; ++i) {
            TextScreen fresh;
            Presentation started(fresh);
            ContentStream records(builtinContentRecords());
            (void)started.startUp(records);
            (void)started.computeFrame();
        }
    });
    std::printf("frame %.3f us\nskipped frame %.2f ns\nstart-up to the first frame %.3f ms\n",
                frameSeconds / static_cast<double>(frames) * 1e6, skipSeconds / static_cast<double>(frames * 10) * 1e9,
                startSeconds / 100 * 1e3);
    // Keeps the work from being optimized away.
    return screen.memory()[0] == 0 && presentation.frameCount < 0 ? 1 : 0;
}
