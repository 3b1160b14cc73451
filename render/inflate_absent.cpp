// gzip for a build without zlib (the browser's): compressed bytes are
// recognised, and refused.
#include "render/inflate.h"

namespace leafshow {

bool looksGzipped(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

std::variant<std::vector<std::uint8_t>, std::string> gunzip(std::span<const std::uint8_t>, std::size_t) {
    return std::string("gzip-compressed, which this build cannot read");
}

}  // namespace leafshow
