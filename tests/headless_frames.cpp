/*
 * Plays the built-in content on a headless platform into a sink that copies the display memory at
 * each frame shown, since it comes by reference, and returns the copies in the order shown.
 */
#include "tests/headless_frames.h"

#include "content/content_stream.h"
#include "engine/frame_loop.h"
#include "platform/headless/headless.h"

namespace leafshow::testing {

namespace {

class CollectingSink final : public FrameSink {
public:
    void frameShown(const DisplayMemory& display, std::int64_t) override { frames.push_back(display); }
    std::vector<DisplayMemory> frames;
};

}  // namespace

std::vector<DisplayMemory> headlessFrames(std::int64_t from, std::int64_t to) {
    HeadlessPlatform platform;
    CollectingSink sink;
    platform.addSink(&sink);
    play(platform, builtinContentRecords(), {from, to});
    return sink.frames;
}

}  // namespace leafshow::testing
