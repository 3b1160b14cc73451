/*
 * Works out expected pictures by drawing a display and turning each palette index into RGB bytes,
 * and reads PNG files back through libpng into the same packed layout, so that the two can be
 * compared exactly or by their largest channel difference.
 */
#include "tests/pictures.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>

#include "render/psf_font.h"

namespace leafshow::testing {

RgbImage rasterized(const DisplayMemory& display, PictureShape shape) {
    Rasterizer rasterizer(builtinFont(), shape);
    IndexedImage image;
    rasterizer.draw(display, image);
    RgbImage out{image.width, image.height, {}};
    out.rgb.reserve(image.pixels.size() * 3);
    for (std::uint8_t colour : image.pixels) {
        const auto rgb = cgaRgb(colour);
        out.rgb.insert(out.rgb.end(), rgb.begin(), rgb.end());
    }
    return out;
}

RgbImage readPng(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return {};
    png.format = PNG_FORMAT_RGB;
    RgbImage out{static_cast<int>(png.width), static_cast<int>(png.height), {}};
    out.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, out.rgb.data(), 0, nullptr)) return {};
    return out;
}

// Different sizes give 256, one more than two bytes can ever differ, so they exceed any tolerance
// up to 255.
int largestChannelDifference(const RgbImage& a, const RgbImage& b) {
    if (a.width != b.width || a.height != b.height) return 256;
    int largest = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) largest = std::max(largest, std::abs(a.rgb[i] - b.rgb[i]));
    return largest;
}

}  // namespace leafshow::testing
