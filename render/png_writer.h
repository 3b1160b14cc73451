// Still pictures as PNG (libpng).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "render/rasterizer.h"

namespace leafshow {

// Writes image as a palette PNG whose palette is the 16 CGA colours, and
// flushes file (not closed). Returns what went wrong, if anything; memory
// that runs out, libpng's too, throws std::bad_alloc as any allocation does.
std::optional<std::string> writeIndexedPng(std::FILE* file, const IndexedImage& image);

// Writes width x height pixels of packed red, green, blue bytes as an RGB PNG.
std::optional<std::string> writeRgbPng(std::FILE* file, int width, int height, const std::uint8_t* rgb);

}  // namespace leafshow
