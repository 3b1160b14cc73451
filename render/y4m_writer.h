// Uncompressed video as YUV4MPEG2, one frame per timer tick
// (F1193182:65536), in BT.601 limited-range colours.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "render/rasterizer.h"

namespace leafshow {

struct Y4mFormat {
    int width = 0;
    int height = 0;
    // Pixels shown 1.2 times taller than wide (sample aspect 5:6), so that
    // players show 320x200 as 4:3 without the picture being resampled.
    bool monitorAspect = true;
    // 4:2:0 (C420jpeg) halves the colour planes both ways; it is exact only
    // where every 2x2 block is one colour, as it is at even scales. Else 4:4:4.
    bool halfChroma = true;
};

class Y4mVideo {
public:
    // Writes the stream header to file (not owned, left open).
    Y4mVideo(std::FILE* file, const Y4mFormat& format);

    void writeFrame(const IndexedImage& image);
    // Flushes the file. Returns the first problem met, if any.
    std::optional<std::string> finish();

private:
    void fillChroma(const IndexedImage& image, std::uint8_t* u, std::uint8_t* v) const;

    std::FILE* file_;
    Y4mFormat format_;
    std::vector<std::uint8_t> frame_;  // "FRAME\n" and the three planes
    std::optional<std::string> problem_;
};

// The Y, Cb, Cr of a CGA colour (BT.601, limited range), rounded.
std::array<std::uint8_t, 3> cgaYuv(int colour);

}  // namespace leafshow
