// Draws leafshow's icon from the show when it is built: the first frame as
// the window draws it (320x240), its middle 240x240 square, which holds the
// whole leaf, stretched to 256x256 (nearest neighbour), as a 16-colour PNG.
//   leafshow_icon FILE
#include <cstdio>
#include <string>

#include "content/content_stream.h"
#include "engine/frame_loop.h"
#include "platform/headless/headless.h"
#include "platform/posix/output_file.h"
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

int main(int argc, char** argv) {
    using namespace leafshow;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const IndexedImage icon = iconPicture();
    if (auto problem = writeWholeFile(argv[1], OutputFile::Content::Binary, [&](std::FILE* file) { return writeIndexedPng(file, icon); })) {
        std::fprintf(stderr, "%s: %s\n", argv[0], problem->c_str());
        return 1;
    }
    return 0;
}
