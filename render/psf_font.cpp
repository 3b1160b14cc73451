#include "render/psf_font.h"

#include <optional>
#include <unordered_map>

#include "core/cp437.h"

namespace leafshow {

Font::Font(int width, int height, std::vector<std::uint8_t> glyphPixels)
    : width_(width), height_(height), pixels_(std::move(glyphPixels)) {}

namespace {

constexpr std::uint32_t kMaxGlyphCount = 65536;

using Bytes = std::span<const std::uint8_t>;

// Where the parts of a PSF file lie, from its header.
struct PsfLayout {
    int width = 0;
    int height = 0;
    std::size_t bytesPerGlyph = 0;
    std::size_t glyphCount = 0;
    std::size_t glyphOffset = 0;
    bool hasTable = false;
    bool utf8Table = false;  // PSF2 tables are UTF-8, PSF1 tables 16-bit code points
};

using LayoutOrProblem = std::variant<PsfLayout, std::string>;
// Unicode code point -> glyph index; the first glyph listed for a code point wins.
using UnicodeMap = std::unordered_map<char32_t, std::size_t>;

std::uint32_t little32(Bytes bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::optional<std::string> checkCellSize(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return "glyph size " + std::to_string(width) + "x" + std::to_string(height) + " is empty";
    if (width > kMaxGlyphSide || height > kMaxGlyphSide) {
        return "glyph size " + std::to_string(width) + "x" + std::to_string(height) + " is absurd (at most " +
               std::to_string(kMaxGlyphSide) + "x" + std::to_string(kMaxGlyphSide) + ")";
    }
    return std::nullopt;
}

// PSF1: magic 36 04, a mode byte (1: 512 glyphs, 2 or 4: a table), the height; glyphs 8 wide.
LayoutOrProblem readPsf1Header(Bytes bytes) {
    if (bytes.size() < 4) return std::string("PSF1 header ends after " + std::to_string(bytes.size()) + " of 4 bytes");
    const std::uint8_t mode = bytes[2];
    if (auto problem = checkCellSize(8, bytes[3])) return *problem;
    PsfLayout layout;
    layout.width = 8;
    layout.height = bytes[3];
    layout.bytesPerGlyph = bytes[3];
    layout.glyphCount = (mode & 0x01) ? 512 : 256;
    layout.glyphOffset = 4;
    layout.hasTable = (mode & 0x06) != 0;
    return layout;
}

// PSF2: magic 72 B5 4A 86, then version, header size, flags (1: a table),
// glyph count, bytes per glyph, height and width, each 32-bit little-endian.
LayoutOrProblem readPsf2Header(Bytes bytes) {
    if (bytes.size() < 32) return std::string("PSF2 header ends after " + std::to_string(bytes.size()) + " of 32 bytes");
    const std::uint32_t version = little32(bytes, 4), headerSize = little32(bytes, 8), flags = little32(bytes, 12);
    const std::uint32_t count = little32(bytes, 16), charSize = little32(bytes, 20);
    const std::uint32_t height = little32(bytes, 24), width = little32(bytes, 28);
    if (version != 0) return "unknown PSF2 version " + std::to_string(version);
    if (headerSize < 32 || headerSize > bytes.size()) return "PSF2 header size " + std::to_string(headerSize) + " is absurd";
    if (auto problem = checkCellSize(width, height)) return *problem;
    if (count == 0 || count > kMaxGlyphCount) return "glyph count " + std::to_string(count) + " is absurd";
    const std::uint32_t rowBytes = (width + 7) / 8;
    if (charSize != height * rowBytes) {
        return "bytes per glyph " + std::to_string(charSize) + " do not fit " + std::to_string(width) + "x" + std::to_string(height) +
               " glyphs";
    }
    PsfLayout layout;
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(height);
    layout.bytesPerGlyph = charSize;
    layout.glyphCount = count;
    layout.glyphOffset = headerSize;
    layout.hasTable = (flags & 1) != 0;
    layout.utf8Table = true;
    return layout;
}

LayoutOrProblem readPsfHeader(Bytes bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0x36 && bytes[1] == 0x04) return readPsf1Header(bytes);
    if (bytes.size() >= 4 && little32(bytes, 0) == 0x864AB572) return readPsf2Header(bytes);
    if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) return std::string("gzip-compressed: decompress it first");
    return std::string("bad magic: not a PSF font");
}

// One UTF-8 sequence at bytes[at]; advances at. Nothing for a malformed one.
std::optional<char32_t> decodeUtf8(Bytes bytes, std::size_t& at, std::size_t end) {
    const std::uint8_t lead = bytes[at];
    const int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || at + static_cast<std::size_t>(extra) >= end) return std::nullopt;
    char32_t value = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        const std::uint8_t next = bytes[at + static_cast<std::size_t>(i)];
        if ((next & 0xC0) != 0x80) return std::nullopt;
        value = value << 6 | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    at += static_cast<std::size_t>(extra) + 1;
    return value;
}

// The next code point of a table entry, or a marker: 0xFFFF ends a glyph's
// entry, 0xFFFE starts its sequences. Nothing when the table is malformed or
// has run out; problem then says which.
std::optional<char32_t> nextTableValue(Bytes bytes, std::size_t& at, bool utf8, std::string& problem) {
    if (at >= bytes.size() || (!utf8 && at + 1 >= bytes.size())) {
        problem = "Unicode table runs past the end of the file";
        return std::nullopt;
    }
    if (!utf8) {
        const char32_t value = static_cast<char32_t>(bytes[at] | bytes[at + 1] << 8);
        at += 2;
        return value;
    }
    if (bytes[at] == 0xFF || bytes[at] == 0xFE) return bytes[at++] == 0xFF ? 0xFFFF : 0xFFFE;
    auto value = decodeUtf8(bytes, at, bytes.size());
    if (!value) problem = "bad UTF-8 at byte " + std::to_string(at) + " of the Unicode table";
    return value;
}

// Reads the Unicode table that follows the glyphs: for each glyph in turn its
// code points, then perhaps sequences (which a single cell cannot show), then
// the end marker. Returns the problem of a malformed table.
std::optional<std::string> readUnicodeTable(Bytes bytes, const PsfLayout& layout, std::size_t tableOffset, UnicodeMap& map) {
    std::size_t at = tableOffset;
    std::string problem;
    for (std::size_t glyph = 0; glyph < layout.glyphCount; ++glyph) {
        bool inSequences = false;
        for (;;) {
            const auto value = nextTableValue(bytes, at, layout.utf8Table, problem);
            if (!value) return problem + " (in the entry of glyph " + std::to_string(glyph) + ")";
            if (*value == 0xFFFF) break;
            if (*value == 0xFFFE) inSequences = true;
            else if (!inSequences) map.try_emplace(*value, glyph);
        }
    }
    return std::nullopt;
}

// Close stand-ins for code page 437 characters that Unicode fonts often lack.
char32_t standIn(char32_t wanted) {
    switch (wanted) {
    case U'\u00A0': return U' ';       // no-break space
    case U'\u25BA': return U'\u25B6';  // black right-pointing pointer -> triangle
    case U'\u25C4': return U'\u25C0';  // black left-pointing pointer -> triangle
    default: return wanted;
    }
}

// Which glyph shows a code: through the Unicode table (then a stand-in, then
// the font's replacement character), or in file order without a table.
// Nothing means a blank cell.
std::optional<std::size_t> glyphForCode(std::uint8_t code, const PsfLayout& layout, const UnicodeMap* map) {
    if (!map) return code < layout.glyphCount ? std::optional<std::size_t>(code) : std::nullopt;
    const char32_t wanted = cp437ToUnicode(code);
    for (char32_t candidate : {wanted, standIn(wanted), U'\uFFFD'}) {
        if (auto found = map->find(candidate); found != map->end()) return found->second;
        if (candidate == U' ') return std::nullopt;
    }
    return std::nullopt;
}

// Unpacks the glyph rows (most significant bit leftmost) into one byte a pixel.
std::vector<std::uint8_t> unpackGlyphs(Bytes bytes, const PsfLayout& layout, const UnicodeMap* map) {
    const std::size_t rowBytes = static_cast<std::size_t>(layout.width + 7) / 8;
    std::vector<std::uint8_t> pixels(256u * static_cast<std::size_t>(layout.width * layout.height), 0);
    auto out = pixels.begin();
    for (int code = 0; code < 256; ++code) {
        const auto glyph = glyphForCode(static_cast<std::uint8_t>(code), layout, map);
        for (int y = 0; y < layout.height; ++y) {
            for (int x = 0; x < layout.width; ++x, ++out) {
                if (!glyph) continue;
                const std::size_t row = layout.glyphOffset + *glyph * layout.bytesPerGlyph + static_cast<std::size_t>(y) * rowBytes;
                *out = (bytes[row + static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1;
            }
        }
    }
    return pixels;
}

}  // namespace

FontOrProblem parsePsfFont(std::span<const std::uint8_t> bytes) {
    const LayoutOrProblem header = readPsfHeader(bytes);
    if (auto* problem = std::get_if<std::string>(&header)) return *problem;
    const PsfLayout& layout = std::get<PsfLayout>(header);
    const std::size_t glyphBytes = layout.glyphCount * layout.bytesPerGlyph;
    const std::size_t available = bytes.size() - layout.glyphOffset;
    if (glyphBytes > available) {
        return "glyph data ends after " + std::to_string(available) + " of " + std::to_string(glyphBytes) + " bytes";
    }
    UnicodeMap map;
    if (layout.hasTable) {
        if (auto problem = readUnicodeTable(bytes, layout, layout.glyphOffset + glyphBytes, map)) return *problem;
    }
    return Font(layout.width, layout.height, unpackGlyphs(bytes, layout, layout.hasTable ? &map : nullptr));
}

}  // namespace leafshow
