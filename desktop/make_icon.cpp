// Writes leafshow's icon from the show itself: the first frame as the window
// draws it (320x240, a 4:3 picture), a 240x240 square from its middle, which
// holds the whole leaf, stretched to 256x256 with nearest-neighbour
// sampling, as a 16-colour PNG. The build runs it; the install puts the
// icon where desktops look.
//
//   leafshow_icon FILE
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "content/content_stream.h"
#include "engine/frame_loop.h"
#include "platform/headless/headless.h"
#include "render/png_writer.h"
#include "render/psf_font.h"
#include "render/rasterizer.h"

namespace leafshow {
namespace {

constexpr std::int64_t kIconFrame = 1;
constexpr int kIconSide = 256;

IndexedImage iconPicture() {
    HeadlessPlatform platform;
    play(platform, builtinContentRecords(), {kIconFrame, kIconFrame});
    Rasterizer rasterizer(builtinFont(), {1, false});
    IndexedImage frame;
    rasterizer.draw(platform.screen().memory(), frame);
    const int side = frame.height;
    const int left = (frame.width - side) / 2;
    IndexedImage icon{kIconSide, kIconSide, std::vector<std::uint8_t>(kIconSide * kIconSide)};
    for (int y = 0; y < kIconSide; ++y) {
        for (int x = 0; x < kIconSide; ++x) icon.pixels[y * kIconSide + x] = frame.at(left + x * side / kIconSide, y * side / kIconSide);
    }
    return icon;
}

}  // namespace
}  // namespace leafshow

// Complete or not at all: a build stopped part way leaves no half file that
// would then look up to date.
int main(int argc, char** argv) {
    using namespace leafshow;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1], partial = path + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "%s: cannot write '%s': %s\n", argv[0], partial.c_str(), std::strerror(errno));
        return 1;
    }
    const auto problem = writeIndexedPng(file, iconPicture());
    const bool closed = std::fclose(file) == 0;
    if (problem || !closed || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot write '%s': %s\n", argv[0], path.c_str(), problem ? problem->c_str() : std::strerror(errno));
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
