#include "render/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace leafshow {

namespace {

// libpng's simplified interface keeps its error handling (setjmp) inside the
// library, so nothing here can be jumped over.
std::optional<std::string> writeWith(png_image& image, std::FILE* file, const void* pixels, int rowStride, const void* colourMap) {
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_write_to_stdio(&image, file, 0, pixels, rowStride, colourMap)) {
        std::string problem = image.message;
        png_image_free(&image);
        // libpng's own allocations that fail ("Out of memory", "insufficient
        // memory") fail as every other allocation does.
        if (problem.find("memory") != std::string::npos || problem.find("Memory") != std::string::npos) throw std::bad_alloc();
        return "PNG: " + problem;
    }
    if (std::fflush(file) != 0 || std::ferror(file)) return std::string(std::strerror(errno));
    return std::nullopt;
}

}  // namespace

std::optional<std::string> writeIndexedPng(std::FILE* file, const IndexedImage& image) {
    std::uint8_t palette[16 * 3];
    for (int colour = 0; colour < 16; ++colour) {
        const auto rgb = cgaRgb(colour);
        std::memcpy(palette + 3 * colour, rgb.data(), 3);
    }
    png_image png{};
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB_COLORMAP;
    png.colormap_entries = 16;
    return writeWith(png, file, image.pixels.data(), image.width, palette);
}

std::optional<std::string> writeRgbPng(std::FILE* file, int width, int height, const std::uint8_t* rgb) {
    png_image png{};
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGB;
    return writeWith(png, file, rgb, width * 3, nullptr);
}

}  // namespace leafshow
