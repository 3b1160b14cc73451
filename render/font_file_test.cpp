/*
 * Checks that a PSF font reads alike whether plain, gzipped or gzipped in two members, and that
 * failures come back as text saying what went wrong. The gzip cases are made in memory with zlib
 * from the embedded font and compared with builtinFont(); the file cases need no files of their
 * own.
 */
#include "render/font_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace leafshow {

extern const unsigned char kBuiltinFontFile[];
extern const std::size_t kBuiltinFontFile_size;

namespace {

using Bytes = std::vector<std::uint8_t>;

// bytes as one gzip member, as gzip writes it.
Bytes gzipped(const Bytes& bytes) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound covers the worst case, so the single deflate call below can finish; the spare
    // room is cut off afterwards.
    Bytes out(deflateBound(&z, static_cast<uLong>(bytes.size())));
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::vector<std::uint8_t> allGlyphs(const Font& font) {
    std::vector<std::uint8_t> pixels;
    for (int code = 0; code < 256; ++code) {
        const auto glyph = font.glyph(static_cast<std::uint8_t>(code));
        pixels.insert(pixels.end(), glyph.begin(), glyph.end());
    }
    return pixels;
}

// The built-in font is embedded decompressed; gzipped, one member or two in
// a row, it must read as the same font, and damage must be named.
TEST(FontFile, GzippedFontsReadAsTheirUncompressedBytes) {
    const Bytes plain(kBuiltinFontFile, kBuiltinFontFile + kBuiltinFontFile_size);
    const Bytes packed = gzipped(plain);
    // Split at byte 1000, so a reader that stopped after the first member would see a truncated
    // font.
    Bytes twoMembers = gzipped(Bytes(plain.begin(), plain.begin() + 1000));
    const Bytes rest = gzipped(Bytes(plain.begin() + 1000, plain.end()));
    twoMembers.insert(twoMembers.end(), rest.begin(), rest.end());
    const Bytes* const files[] = {&plain, &packed, &twoMembers};
    for (const Bytes* file : files) {
        const FontOrProblem font = readPsfFont(*file);
        ASSERT_TRUE(std::holds_alternative<Font>(font)) << std::get<std::string>(font);
        EXPECT_EQ(allGlyphs(std::get<Font>(font)), allGlyphs(builtinFont()));
    }

    Bytes corrupt = packed;
    // Starts beyond the 10-byte gzip header, so the data still passes for gzip and the damage
    // falls in the compressed part.
    for (std::size_t i = 20; i < 60; ++i) corrupt[i] ^= 0x5A;
    const struct {
        const char* name;
        Bytes bytes;
        const char* fault;
    } cases[] = {
        {"gzip cut short", Bytes(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2)), "gzip data ends too soon"},
        {"gzip corrupt", corrupt, "corrupt gzip data"},
        {"gzipped text", gzipped({'h', 'e', 'l', 'l', 'o'}), "bad magic"},
    };
    // The text case unpacks without error, so its fault comes from the font parser and not from
    // gunzip.
    for (const auto& c : cases) {
        const FontOrProblem parsed = readPsfFont(c.bytes);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.name;
        EXPECT_NE(std::get<std::string>(parsed).find(c.fault), std::string::npos) << c.name << ": " << std::get<std::string>(parsed);
    }
}

TEST(FontFile, FileProblemsNameTheFile) {
    const FontOrProblem missing = loadPsfFontFile("/nonexistent/leafshow.psf");
    ASSERT_TRUE(std::holds_alternative<std::string>(missing));
    EXPECT_EQ(std::get<std::string>(missing), "cannot read the font '/nonexistent/leafshow.psf': No such file or directory");
    // A folder can be opened for reading on Linux, so this failure comes from the read, not from
    // the open as above.
    const FontOrProblem directory = loadPsfFontFile("/");
    ASSERT_TRUE(std::holds_alternative<std::string>(directory));
    EXPECT_EQ(std::get<std::string>(directory), "cannot read the font '/': Is a directory");
}

}  // namespace
}  // namespace leafshow
