// Random content streams must end in items or in one of the reader's two
// faults, never in a crash or an endless loop. The input is split into
// records at line feeds and fed through the whole start-up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "content/content_stream.h"
#include "engine/presentation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace leafshow;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> records;
    for (std::size_t start = 0; start <= input.size();) {
        const std::size_t end = input.find('\n', start);
        const std::size_t stop = end == std::string_view::npos ? input.size() : end;
        records.push_back(input.substr(start, stop - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    TextScreen screen;
    Presentation presentation(screen);
    ContentStream stream(records);
    const std::optional<Fault> fault = presentation.startUp(stream);
    if (fault && fault->message != kOutOfData && fault->message != kSyntaxError) std::abort();
    if (!fault) {
        // A stream that starts up plays a few frames, and its text either scrolls or faults as it should.
        for (int frame = 0; frame < 3; ++frame) {
            presentation.sampleWave();
            presentation.overlayPicture();
            presentation.writeFrame();
            if (auto scrollFault = presentation.advanceScroller()) {
                if (scrollFault->message != kIllegalFunctionCall) std::abort();
                break;
            }
        }
    }
    // Whatever happened, reading on must fault rather than loop forever.
    while (stream.readText()) {}
    if (!stream.fault()) std::abort();
    return 0;
}
