// Prints what the headless player shows, frame by frame, so that builds for
// different machines can be compared byte for byte:
//   frame_digests --from A --to B [--from C --to D ...] [--dump N ...]
// For every frame of each range (each played on its own, frames before it
// skipped as --from skips them) one line "N DIGEST", the 64-bit FNV-1a hash of
// the 2000 bytes of display memory in hex; for each --dump frame also a line
// "dump N HEX" with the display memory itself.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "content/content_stream.h"
#include "engine/frame_loop.h"
#include "platform/headless/headless.h"

namespace leafshow {
namespace {

struct Range {
    std::int64_t from = 1;
    std::int64_t to = 1;
};

struct Request {
    std::vector<Range> ranges;
    std::set<std::int64_t> dumps;
};

std::uint64_t fnv1a(const DisplayMemory& display) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (std::uint8_t byte : display) hash = (hash ^ byte) * 0x100000001b3u;
    return hash;
}

// Writes the lines of one range as its frames are shown.
class DigestSink : public FrameSink {
public:
    DigestSink(std::int64_t firstFrame, const std::set<std::int64_t>& dumps) : frame_(firstFrame), dumps_(dumps) {}

    void frameShown(const DisplayMemory& display, std::int64_t) override {
        std::printf("%" PRId64 " %016" PRIx64 "\n", frame_, fnv1a(display));
        if (dumps_.count(frame_) != 0) {
            std::printf("dump %" PRId64 " ", frame_);
            for (std::uint8_t byte : display) std::printf("%02x", byte);
            std::printf("\n");
        }
        ++frame_;
    }

private:
    std::int64_t frame_;
    const std::set<std::int64_t>& dumps_;
};

bool parseFrame(const char* text, std::int64_t& frame) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 2147483647) return false;
    frame = value;
    return true;
}

// --from then --to make a range; a --to without its --from, or a range that
// runs backwards, is refused.
bool parseArguments(int argc, char** argv, Request& request) {
    std::int64_t from = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        std::int64_t frame = 0;
        if (i + 1 >= argc || !parseFrame(argv[i + 1], frame)) return false;
        ++i;
        if (option == "--from") {
            from = frame;
        } else if (option == "--to") {
            if (from == 0 || frame < from) return false;
            request.ranges.push_back({from, frame});
            from = 0;
        } else if (option == "--dump") {
            request.dumps.insert(frame);
        } else {
            return false;
        }
    }
    return from == 0 && !request.ranges.empty();
}

}  // namespace
}  // namespace leafshow

int main(int argc, char** argv) {
    using namespace leafshow;
    Request request;
    if (!parseArguments(argc, argv, request)) {
        std::fprintf(stderr, "usage: frame_digests --from A --to B [--from C --to D ...] [--dump N ...]\n");
        return 2;
    }
    for (const Range& range : request.ranges) {
        HeadlessPlatform platform;
        DigestSink sink(range.from, request.dumps);
        platform.addSink(&sink);
        const PlayOutcome outcome = play(platform, builtinContentRecords(), PlayRange{range.from, range.to});
        if (outcome.fault || outcome.lastFrame != range.to) {
            std::fprintf(stderr, "frame_digests: the run from %" PRId64 " ended at frame %" PRId64 "%s%s\n", range.from, outcome.lastFrame,
                         outcome.fault ? ": " : "", outcome.fault ? outcome.fault->message.c_str() : "");
            return 1;
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
