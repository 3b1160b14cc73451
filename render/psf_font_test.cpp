/*
 * Tests the PSF parser on font files assembled byte by byte in memory, and checks the built-in
 * font by counting lit pixels. psf1 and psf2 join a header, patterned glyph bytes and an optional
 * Unicode table; parsePsfFont reads the result, and fontOf unwraps the font. Expected pixels come
 * from bitOf, which reads the same file bytes directly, so the parser's unpacking is compared with
 * a second reading. The last test feeds in malformed files and looks for a given phrase in each
 * message.
 */
#include "render/psf_font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace leafshow {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the lowest byte first, as PSF2 headers store their fields: 0x80000000 becomes 00 00 00
// 80.
void put32(Bytes& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A PSF1 file of 8xheight glyphs whose row y of glyph n is the byte n + y.
Bytes psf1(std::uint8_t mode, std::uint8_t height, std::size_t glyphBytes, const Bytes& table = {}) {
    Bytes bytes = {0x36, 0x04, mode, height};
    // With height 0 the caller must ask for no glyph bytes, since the loop body divides by height.
    for (std::size_t i = 0; i < glyphBytes; ++i) bytes.push_back(static_cast<std::uint8_t>(i / height + i % height));
    bytes.insert(bytes.end(), table.begin(), table.end());
    return bytes;
}

// The defaults describe a valid file, so a test can change one field and meet the check for that
// field. charSize must stay height times the bytes per row: 10 pixels need 2 bytes, and 12 rows of
// 2 make 24.
struct Psf2Header {
    std::uint32_t version = 0, headerSize = 32, flags = 0, count = 4, charSize = 24, height = 12, width = 10;
};

// A PSF2 file (10x12 glyphs by default) whose glyph bytes follow a pattern
// in which no two glyphs are alike.
Bytes psf2(const Psf2Header& h, std::size_t glyphBytes, const Bytes& table = {}) {
    Bytes bytes = {0x72, 0xB5, 0x4A, 0x86};
    // The list follows the order of the fields in the file, where height comes before width.
    for (std::uint32_t field : {h.version, h.headerSize, h.flags, h.count, h.charSize, h.height, h.width}) put32(bytes, field);
    // 37 is odd, so the byte values repeat only after 256 bytes; the 96 bytes of four default
    // glyphs are all different.
    for (std::size_t i = 0; i < glyphBytes; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37 + 1));
    bytes.insert(bytes.end(), table.begin(), table.end());
    return bytes;
}

// Reads a pixel straight from the file, the leftmost being the highest bit. For x = 9 in rows of 2
// bytes it takes the row's second byte and shifts it right by 6.
bool bitOf(const Bytes& file, std::size_t glyphOffset, int rowBytes, int x, int y) {
    return (file[glyphOffset + static_cast<std::size_t>(y * rowBytes + x / 8)] >> (7 - x % 8)) & 1;
}

// For a parse that failed, the parser's message is recorded first, because std::get then throws
// and would not say why. The font is returned by value, so it outlives a temporary result passed
// in.
Font fontOf(const FontOrProblem& parsed) {
    if (auto* problem = std::get_if<std::string>(&parsed)) ADD_FAILURE() << *problem;
    return std::get<Font>(parsed);
}

TEST(PsfFont, BuiltinFontIsTheEightByEightVgaFont) {
    const Font& font = builtinFont();
    ASSERT_EQ(font.width(), 8);
    ASSERT_EQ(font.height(), 8);
    auto lit = [&](std::uint8_t code) {
        int count = 0;
        // Pixels are stored as 0 or 1, so their sum is the number lit; a full 8x8 cell gives 64.
        for (std::uint8_t p : font.glyph(code)) count += p;
        return count;
    };
    EXPECT_EQ(lit(0xDB), 64);  // full block
    EXPECT_EQ(lit(' '), 0);
    EXPECT_EQ(lit(0), 0);
    EXPECT_EQ(lit(0xFF), 0);          // no-break space
    EXPECT_LT(lit(0xB0), lit(0xB1));  // light, medium, dark shade
    EXPECT_LT(lit(0xB1), lit(0xB2));
    EXPECT_LT(lit(0xB2), 64);
    // The umlauted letters of the scroller are glyphs of their own, found through the Unicode table.
    const auto glyph = [&](std::uint8_t code) { return std::vector<std::uint8_t>(font.glyph(code).begin(), font.glyph(code).end()); };
    EXPECT_NE(glyph(0x84), glyph('a'));
    EXPECT_NE(glyph(0x94), glyph('o'));
    EXPECT_NE(glyph(0x84), glyph(0x94));
    EXPECT_GT(lit('A'), 0);
}

TEST(PsfFont, Psf1WithoutTableTakesGlyphsInFileOrder) {
    const Bytes file = psf1(0x00, 14, 256 * 14);
    const Font font = fontOf(parsePsfFont(file));
    ASSERT_EQ(font.width(), 8);
    ASSERT_EQ(font.height(), 14);
    for (int code : {0, 1, 0x41, 0xB1, 0xFF}) {
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < 8; ++x) {
                // Glyphs start right after the 4-byte header, 14 bytes each, so code 0x41 is read
                // from offset 4 + 65 * 14 = 914.
                ASSERT_EQ(font.pixel(static_cast<std::uint8_t>(code), x, y), bitOf(file, 4 + code * 14u, 1, x, y)) << code;
            }
        }
    }
}

// Glyph 0 is the replacement character, 1 is "A" (with a combining sequence
// that a cell cannot show), 2 the light shade, 3 "ä": UTF-8 of 1, 2 and 3 bytes.
TEST(PsfFont, Psf2MapsCodePage437ThroughItsUnicodeTable) {
    const Bytes table = {0xEF, 0xBF, 0xBD, 0xFF, 'A', 0xFE, 'A', 0xCC, 0x81, 0xFF, 0xE2, 0x96, 0x91, 0xFF, 0xC3, 0xA4, 0xFF};
    Psf2Header header;
    header.flags = 1;
    const Bytes file = psf2(header, 4 * 24, table);
    const Font font = fontOf(parsePsfFont(file));
    ASSERT_EQ(font.width(), 10);
    ASSERT_EQ(font.height(), 12);
    const struct {
        std::uint8_t code;
        int glyph;  // -1: blank
    } cases[] = {{'A', 1}, {0xB0, 2}, {0x84, 3}, {'B', 0}, {0xDB, 0}, {' ', -1}, {0xFF, -1}};
    for (const auto& c : cases) {
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 10; ++x) {
                // The test for a negative glyph must come first, or -1 would be turned into a huge
                // offset. Glyph 3 starts at 32 + 3 * 24 = 104.
                const bool expected = c.glyph >= 0 && bitOf(file, 32 + static_cast<std::size_t>(c.glyph) * 24, 2, x, y);
                ASSERT_EQ(font.pixel(c.code, x, y), expected) << "code " << int(c.code) << " at " << x << "," << y;
            }
        }
    }
}

TEST(PsfFont, MalformedFilesNameTheirFault) {
    const auto header = [](auto change) {
        Psf2Header h;
        change(h);
        return h;
    };
    // Several cases depend on the order of the parser's checks: width 0 also contradicts charSize,
    // yet must be reported as an empty size. In the UTF-8 cases, 0x28 is no continuation byte, C0
    // 80 spells 0 in two bytes where one is enough, and E2 96 lacks its third byte.
    const struct {
        const char* name;
        Bytes bytes;
        const char* fault;
    } cases[] = {
        {"empty", {}, "bad magic"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "bad magic"},
        {"PSF1 short header", {0x36, 0x04, 0x00}, "PSF1 header ends after 3 of 4 bytes"},
        {"PSF1 height 0", psf1(0, 0, 0), "glyph size 8x0 is empty"},
        {"PSF1 height 40", psf1(0, 40, 256 * 40), "absurd"},
        {"PSF1 short glyphs", psf1(0, 8, 100), "glyph data ends after 100 of 2048 bytes"},
        {"PSF1 512 short glyphs", psf1(1, 8, 2048), "glyph data ends after 2048 of 4096 bytes"},
        {"PSF1 missing table", psf1(2, 8, 2048), "Unicode table runs past the end of the file (in the entry of glyph 0)"},
        {"PSF1 table cut short", psf1(2, 8, 2048, {0x41, 0x00, 0xFF, 0xFF, 0x42}), "in the entry of glyph 1"},
        {"PSF2 short header", Bytes{0x72, 0xB5, 0x4A, 0x86, 0, 0}, "PSF2 header ends after 6 of 32 bytes"},
        {"PSF2 version 1", psf2(header([](Psf2Header& h) { h.version = 1; }), 96), "unknown PSF2 version 1"},
        {"PSF2 header size 16", psf2(header([](Psf2Header& h) { h.headerSize = 16; }), 96), "header size 16 is absurd"},
        {"PSF2 header past end", psf2(header([](Psf2Header& h) { h.headerSize = 0x80000000u; }), 96), "is absurd"},
        {"PSF2 width 0", psf2(header([](Psf2Header& h) { h.width = 0; }), 96), "glyph size 0x12 is empty"},
        {"PSF2 width 1000", psf2(header([](Psf2Header& h) { h.width = 1000; }), 96), "glyph size 1000x12 is absurd"},
        {"PSF2 huge height", psf2(header([](Psf2Header& h) { h.height = 0xFFFFFFFFu; }), 96), "absurd"},
        {"PSF2 no glyphs", psf2(header([](Psf2Header& h) { h.count = 0; }), 0), "glyph count 0 is absurd"},
        {"PSF2 huge count", psf2(header([](Psf2Header& h) { h.count = 0xFFFFFFFFu; }), 96), "glyph count 4294967295 is absurd"},
        {"PSF2 glyph size", psf2(header([](Psf2Header& h) { h.charSize = 12; }), 48), "bytes per glyph 12 do not fit 10x12"},
        {"PSF2 short glyphs", psf2(Psf2Header{}, 95), "glyph data ends after 95 of 96 bytes"},
        {"PSF2 bad UTF-8", psf2(header([](Psf2Header& h) { h.flags = 1; }), 96, {0xC3, 0x28, 0xFF}), "bad UTF-8"},
        {"PSF2 overlong UTF-8", psf2(header([](Psf2Header& h) { h.flags = 1; }), 96, {0xC0, 0x80, 0xFF}), "bad UTF-8"},
        {"PSF2 cut UTF-8", psf2(header([](Psf2Header& h) { h.flags = 1; }), 96, {'a', 0xFF, 0xE2, 0x96}), "bad UTF-8"},
        {"PSF2 table cut short", psf2(header([](Psf2Header& h) { h.flags = 1; }), 96, {'a', 0xFF, 'b', 0xFF, 'c'}),
         "runs past the end of the file (in the entry of glyph 2)"},
        {"gzipped", {0x1F, 0x8B, 0x08, 0x00}, "gzip-compressed: decompress it first"},
    };
    for (const auto& c : cases) {
        const FontOrProblem parsed = parsePsfFont(c.bytes);
        // This has to be an ASSERT, since the next line's std::get would throw if the parser had
        // accepted the file.
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.name;
        EXPECT_NE(std::get<std::string>(parsed).find(c.fault), std::string::npos) << c.name << ": " << std::get<std::string>(parsed);
    }
}

}  // namespace
}  // namespace leafshow
