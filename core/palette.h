// The 16 colours of the text screen (CGA), as a colour monitor shows them.
#pragma once

#include <array>
#include <cstdint>

namespace leafshow {

// The 16 colours of the text screen (CGA), 0xRRGGBB by attribute colour number.
// Colour 6 is brown, the monitor's correction of dark yellow.
inline constexpr std::array<std::uint32_t, 16> kCgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace leafshow
