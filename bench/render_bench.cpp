// Per-frame costs of drawing and encoding pictures, on real frames of the
// show (bench/exports.sh times the whole exports as a user runs them).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "content/content_stream.h"
#include "engine/frame_loop.h"
#include "platform/headless/headless.h"
#include "render/gif_writer.h"
#include "render/rasterizer.h"
#include "render/y4m_writer.h"

namespace leafshow {
namespace {

class CollectingSink : public FrameSink {
public:
    // Pushes a copy, since the display passed in may change with the next frame.
    void frameShown(const DisplayMemory& display, std::int64_t) override { frames.push_back(display); }
    std::vector<DisplayMemory> frames;
};

const std::vector<DisplayMemory>& showFrames() {
    // Played once, on the first call; later calls from every benchmark here share the same frames.
    static const std::vector<DisplayMemory> frames = [] {
        HeadlessPlatform platform;
        CollectingSink sink;
        platform.addSink(&sink);
        play(platform, builtinContentRecords(), {4000, 4181});
        // Copied out, because the sink ends with this lambda.
        return sink.frames;
    }();
    return frames;
}

void BM_RasterizeScale2(benchmark::State& state) {
    // The argument is the square flag: the benchmark runs once with 0 and once with 1.
    Rasterizer rasterizer(builtinFont(), {2, state.range(0) != 0});
    IndexedImage image;
    std::size_t frame = 0;
    for (auto _ : state) {
        // The index wraps, so with n frames, iteration n draws the first again. The image is
        // reused from one iteration to the next.
        rasterizer.draw(showFrames()[frame++ % showFrames().size()], image);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(BM_RasterizeScale2)->Arg(0)->Arg(1)->ArgName("square");

void BM_Y4mFrameScale2(benchmark::State& state) {
    // Writing to /dev/null leaves the disk out of the figure.
    std::FILE* sink = std::fopen("/dev/null", "wb");
    Rasterizer rasterizer(builtinFont(), {2, true});
    Y4mVideo video(sink, {rasterizer.size().width, rasterizer.size().height, true, true});
    IndexedImage image;
    std::size_t frame = 0;
    // Each iteration draws and encodes; the rasterizer benchmark with square 1 gives the drawing
    // share.
    for (auto _ : state) {
        rasterizer.draw(showFrames()[frame++ % showFrames().size()], image);
        video.writeFrame(image);
    }
    // Finished outside the timed loop, and before the stream it was given is closed.
    video.finish();
    std::fclose(sink);
}
BENCHMARK(BM_Y4mFrameScale2);

void BM_GifFrameScale2(benchmark::State& state) {
    std::FILE* sink = std::fopen("/dev/null", "wb");
    // Not square here, so the drawing share is the rasterizer benchmark's figure with square 0.
    Rasterizer rasterizer(builtinFont(), {2, false});
    GifAnimation animation(sink, rasterizer.size().width, rasterizer.size().height);
    IndexedImage image;
    std::size_t frame = 0;
    for (auto _ : state) {
        rasterizer.draw(showFrames()[frame++ % showFrames().size()], image);
        animation.addFrame(image, 5);
    }
    animation.finish();
    std::fclose(sink);
}
BENCHMARK(BM_GifFrameScale2);

}  // namespace
}  // namespace leafshow
