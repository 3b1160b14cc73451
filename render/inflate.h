// Reading gzip-compressed bytes, as console fonts usually come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace leafshow {

// True when bytes start with the gzip magic (1F 8B).
bool looksGzipped(std::span<const std::uint8_t> bytes);

// The uncompressed contents of a gzip stream (several members are read one
// after another, as gunzip does). A corrupt or truncated stream, or one that
// would grow past maxBytes, comes back as a short message naming the problem.
std::variant<std::vector<std::uint8_t>, std::string> gunzip(std::span<const std::uint8_t> bytes, std::size_t maxBytes);

}  // namespace leafshow
