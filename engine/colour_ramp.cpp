#include "engine/numbers.h"
#include "engine/presentation.h"

namespace leafshow {

// Entries 0..12 come from the first 13 pairs and are mirrored into 25..13, so
// the field ramp climbs to its brightest pair in the middle and falls back;
// entries 26..34 (the leaf's greens) come from the next 9 pairs.
std::optional<Fault> Presentation::fillColourRamp(ContentStream& content) {
    auto next = [&content](std::uint8_t& field) {
        const std::optional<float> value = content.readNumber();
        if (value) field = static_cast<std::uint8_t>(wholeNumber(*value));
        return value.has_value();
    };
    for (int i = 0; i <= 12; ++i) {
        if (!next(ColourRamp[i].glyph) || !next(ColourRamp[i].attribute)) return content.fault();
        ColourRamp[25 - i].glyph = ColourRamp[i].glyph;
        ColourRamp[25 - i].attribute = ColourRamp[i].attribute;
    }
    for (int i = 0; i <= 8; ++i) {
        if (!next(ColourRamp[26 + i].glyph) || !next(ColourRamp[26 + i].attribute)) return content.fault();
    }
    return std::nullopt;
}

}  // namespace leafshow
