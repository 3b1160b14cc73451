// Pictures for end-to-end tests: what the program should have drawn, worked
// out in-process, and what it wrote, read back by independent decoders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/machine.h"
#include "render/rasterizer.h"
#include "tests/headless_frames.h"

namespace leafshow::testing {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // packed red, green, blue

    bool operator==(const RgbImage&) const = default;
};

// A frame drawn by the rasterizer with the built-in font, in RGB.
RgbImage rasterized(const DisplayMemory& display, PictureShape shape);

// A PNG file read back by libpng as RGB; empty (0x0) when it cannot be read.
RgbImage readPng(const std::string& path);

// The largest difference of one colour channel between two same-sized pictures.
int largestChannelDifference(const RgbImage& a, const RgbImage& b);

}  // namespace leafshow::testing
