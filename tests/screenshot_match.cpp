// Finds which frame of the show a screenshot shows, and where: for the
// checks of real terminals (bench/terminal_pixels.sh), which take
// screenshots while the show plays.
//
//   screenshot_match SHOT.png FROM TO SCALE [square] [TOLERANCE]
//
// Prints "frame N at X,Y" for the last frame of FROM..TO whose picture (the
// PNG export's at SCALE) stands somewhere in the screenshot, every channel
// within TOLERANCE (default 0), and exits 0; exits 1 when none does.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "render/rasterizer.h"
#include "tests/headless_frames.h"
#include "tests/pictures.h"

namespace {

using leafshow::testing::RgbImage;

bool matchesAt(const RgbImage& shot, const RgbImage& picture, int x, int y, int tolerance) {
    for (int row = 0; row < picture.height; ++row) {
        const std::uint8_t* a = shot.rgb.data() + (static_cast<std::size_t>(y + row) * shot.width + x) * 3;
        const std::uint8_t* b = picture.rgb.data() + static_cast<std::size_t>(row) * picture.width * 3;
        for (int i = 0; i < picture.width * 3; ++i) {
            if (std::abs(a[i] - b[i]) > tolerance) return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: screenshot_match SHOT.png FROM TO SCALE [square] [TOLERANCE]\n");
        return 2;
    }
    const RgbImage shot = leafshow::testing::readPng(argv[1]);
    const long from = std::atol(argv[2]), to = std::atol(argv[3]);
    const bool square = argc > 5 && std::string(argv[5]) == "square";
    const int tolerance = argc > 6 ? std::atoi(argv[6]) : argc > 5 && !square ? std::atoi(argv[5]) : 0;
    const leafshow::PictureShape shape{std::atoi(argv[4]), square};
    const auto frames = leafshow::testing::headlessFrames(from, to);
    for (std::size_t i = frames.size(); i-- > 0;) {
        const RgbImage picture = leafshow::testing::rasterized(frames[i], shape);
        for (int y = 0; y + picture.height <= shot.height; ++y) {
            for (int x = 0; x + picture.width <= shot.width; ++x) {
                if (!matchesAt(shot, picture, x, y, tolerance)) continue;
                std::printf("frame %ld at %d,%d\n", from + static_cast<long>(i), x, y);
                return 0;
            }
        }
    }
    return 1;
}
