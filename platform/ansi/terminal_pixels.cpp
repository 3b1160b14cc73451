#include "platform/ansi/terminal_pixels.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "render/psf_font.h"

namespace leafshow {

namespace {

constexpr char kStringEnd[] = "\x1b\\";

// kitty takes at most this many base64 bytes in one command.
constexpr std::size_t kKittyChunkBytes = 4096;

// A sixel picture is ended and a new one begun once it holds this many
// bytes: pieces of the frame the pacer can send one by one, each of which
// Esc may cut short.
constexpr std::size_t kSixelPictureBytes = 4096;

void appendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void appendChunk(std::string& png, const char* type, std::string_view data) {
    appendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png += type;
    png += data;
    const auto* bytes = reinterpret_cast<const Bytef*>(png.data() + start);
    appendBigEndian(png, static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(png.size() - start))));
}

// A sixel colour: the percent nearest a channel (0x55 and 0xAA have none
// exact: 33 and 67).
int percentOf(std::uint8_t channel) { return (channel * 100 + 127) / 255; }

// Appends count sixels of one value, as a repeat where that is shorter.
void appendRun(std::string& out, char sixel, int count) {
    if (count >= 4) {
        out += '!';
        out += std::to_string(count);
        out += sixel;
    } else {
        out.append(static_cast<std::size_t>(count), sixel);
    }
}

void appendCursorAt(std::string& out, int row, int column) {
    out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
}

}  // namespace

// The largest scale whose picture fits the area and the largest picture;
// centred in what it fits.
PixelLayout choosePixelLayout(const TerminalPixelArea& area, bool squarePixels, const Font& font) {
    PixelLayout layout;
    const int areaWidth = area.columns * area.cell.width, areaHeight = area.rows * area.cell.height;
    int roomWidth = areaWidth, roomHeight = areaHeight;
    if (area.largestPicture) {
        roomWidth = std::min(roomWidth, area.largestPicture->width);
        roomHeight = std::min(roomHeight, area.largestPicture->height);
    }
    for (int scale = kLargestPixelScale; scale >= 1; --scale) {
        const PictureSize size = pictureSize(font, {scale, squarePixels});
        if (size.width > roomWidth || size.height > roomHeight) continue;
        layout.fits = true;
        layout.scale = scale;
        layout.width = size.width;
        layout.height = size.height;
        layout.x = (roomWidth - size.width) / 2;
        layout.y = (roomHeight - size.height) / 2;
        return layout;
    }
    const PictureSize least = pictureSize(font, {1, squarePixels});
    if (area.cell.width > 0 && area.cell.height > 0) {
        layout.neededColumns = (least.width + area.cell.width - 1) / area.cell.width;
        layout.neededRows = (least.height + area.cell.height - 1) / area.cell.height;
    }
    return layout;
}

// Rows are filtered "up" where they repeat the row above (as the scaled
// picture's rows do), which leaves nothing for zlib to store.
std::string indexedPng(const IndexedImage& picture, int x, int y, int width, int height) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(width));
    appendBigEndian(header, static_cast<std::uint32_t>(height));
    header += std::string("\x04\x03\x00\x00\x00", 5);  // 4 bits, palette, deflate, no filter choice, not interlaced
    appendChunk(png, "IHDR", header);
    std::string palette;
    for (int colour = 0; colour < 16; ++colour) {
        for (const std::uint8_t channel : cgaRgb(colour)) palette += static_cast<char>(channel);
    }
    appendChunk(png, "PLTE", palette);

    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 1) / 2;
    std::string rows((rowBytes + 1) * static_cast<std::size_t>(height), '\0');
    for (int row = 0; row < height; ++row) {
        char* out = rows.data() + static_cast<std::size_t>(row) * (rowBytes + 1);
        const std::uint8_t* in = picture.pixels.data() + static_cast<std::size_t>((y + row) * picture.width + x);
        if (row > 0 && std::memcmp(in, in - picture.width, static_cast<std::size_t>(width)) == 0) {
            out[0] = 2;  // up: every byte as above
            continue;
        }
        for (int column = 0; column < width; column += 2) {
            const int high = in[column], low = column + 1 < width ? in[column + 1] : 0;
            out[1 + column / 2] = static_cast<char>((high << 4) | low);
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packedSize, '\0');
    const int result = compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
                                 static_cast<uLong>(rows.size()), Z_DEFAULT_COMPRESSION);
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    packed.resize(packedSize);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", "");
    return png;
}

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const auto byte = [&](std::size_t at) { return at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : 0u; };
        const std::uint32_t group = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        text += kDigits[(group >> 18) & 63];
        text += kDigits[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
    }
    return text;
}

PixelRenderer::PixelRenderer(PixelProtocol protocol, TerminalColours surroundColours, bool squarePixels, bool sixelModeInverted)
    : protocol_(protocol), surroundColours_(surroundColours), squarePixels_(squarePixels), sixelModeInverted_(sixelModeInverted) {}

void PixelRenderer::resize(const TerminalPixelArea& area) {
    area_ = area;
    const PixelLayout layout = choosePixelLayout(area, squarePixels_, builtinFont());
    if (!rasterizer_ || layout.scale != layout_.scale) {
        if (layout.fits) rasterizer_.emplace(builtinFont(), PictureShape{layout.scale, squarePixels_});
        else rasterizer_.reset();
    }
    layout_ = layout;
    invalidate();
}

void PixelRenderer::invalidate() {
    repaintNeeded_ = true;
    messageShown_ = false;
}

std::string PixelRenderer::enterSequence() const {
    if (protocol_ != PixelProtocol::Sixel) return "";
    return sixelModeInverted_ ? "\x1b[?80l" : "\x1b[?80h";
}

std::string PixelRenderer::restoreSequence() const {
    if (protocol_ == PixelProtocol::Kitty) return "\x1b_Ga=d,d=I,i=" + std::to_string(kKittyImageId) + ",q=2" + kStringEnd;
    if (protocol_ == PixelProtocol::Sixel) return sixelModeInverted_ ? "\x1b[?80h" : "\x1b[?80l";
    return "";
}

std::string PixelRenderer::cutShortSequence() const {
    if (protocol_ != PixelProtocol::Kitty) return "";
    return std::string("\x1b_Gm=0,q=2;") + kStringEnd;
}

// kitty's image is deleted first, as a clear leaves it; sixel's go with the clear.
void PixelRenderer::renderTooSmall(std::string& out) {
    if (imageKept_) out += restoreSequence();
    imageKept_ = false;
    appendRequestForRoom(out, surroundColours_, layout_.neededColumns, layout_.neededRows, area_.columns, area_.rows);
    messageShown_ = true;
}

void PixelRenderer::render(const DisplayMemory& display, std::string& out) {
    if (!layout_.fits) {
        if (!messageShown_) renderTooSmall(out);
        return;
    }
    rasterizer_->draw(display, picture_);
    const bool whole = repaintNeeded_;
    if (!whole && picture_.pixels == shown_.pixels) return;
    out += kSynchronizedUpdateBegin;
    if (whole) repaint(out);
    if (protocol_ == PixelProtocol::Kitty) appendKitty(out, whole);
    else appendSixel(out, whole);
    out += kSynchronizedUpdateEnd;
    std::swap(picture_, shown_);
    repaintNeeded_ = false;
}

// The terminal cleared to black around where the picture goes; kitty's old
// picture deleted, sixel's cleared with the text.
void PixelRenderer::repaint(std::string& out) {
    if (protocol_ == PixelProtocol::Kitty && imageKept_) out += restoreSequence();
    out += "\x1b[0;" + colourParameters(surroundColours_, 0, true) + "m\x1b[2J";
}

// The whole picture placed at its cell (and the pixels into it), the cursor
// left where it is; then only the rectangle around what changed, edited into
// the picture kitty keeps.
void PixelRenderer::appendKitty(std::string& out, bool whole) {
    int left = 0, top = 0, right = picture_.width, bottom = picture_.height;
    std::string keys;
    if (whole) {
        const int column = layout_.x / area_.cell.width, row = layout_.y / area_.cell.height;
        appendCursorAt(out, row, column);
        keys = "q=2,a=T,i=" + std::to_string(kKittyImageId) + ",p=1,f=100,C=1,X=" + std::to_string(layout_.x % area_.cell.width) +
               ",Y=" + std::to_string(layout_.y % area_.cell.height);
        imageKept_ = true;
    } else {
        const auto rowChanged = [&](int y) {
            const std::size_t at = static_cast<std::size_t>(y * picture_.width);
            return std::memcmp(picture_.pixels.data() + at, shown_.pixels.data() + at, static_cast<std::size_t>(picture_.width)) != 0;
        };
        while (!rowChanged(top)) ++top;
        while (!rowChanged(bottom - 1)) --bottom;
        right = 0;
        left = picture_.width;
        for (int y = top; y < bottom; ++y) {
            const std::uint8_t* now = picture_.pixels.data() + static_cast<std::size_t>(y * picture_.width);
            const std::uint8_t* was = shown_.pixels.data() + static_cast<std::size_t>(y * picture_.width);
            int first = 0, last = picture_.width;
            while (first < left && now[first] == was[first]) ++first;
            while (last > right && now[last - 1] == was[last - 1]) --last;
            left = std::min(left, first);
            right = std::max(right, last);
        }
        keys = "q=2,a=f,r=1,i=" + std::to_string(kKittyImageId) + ",f=100,x=" + std::to_string(left) + ",y=" + std::to_string(top);
    }
    const std::string payload = base64(indexedPng(picture_, left, top, right - left, bottom - top));
    for (std::size_t at = 0; at < payload.size(); at += kKittyChunkBytes) {
        const bool more = at + kKittyChunkBytes < payload.size();
        out += "\x1b_G";
        if (at == 0) out += keys + ',';
        out += more ? "m=1;" : "m=0;";
        out.append(payload, at, kKittyChunkBytes);
        out += kStringEnd;
    }
}

// Each band of six pixel rows that holds a changed pixel, every colour in
// it as one pass over the band's columns: a changed pixel of that colour
// set, everything else left as the terminal has it. A band that changed
// nothing is a graphics newline alone. The pictures start at the top left of
// the screen and say their size; each declares the colours it uses.
void PixelRenderer::appendSixel(std::string& out, bool whole) {
    const int firstBand = layout_.y / 6, endBand = (layout_.y + layout_.height + 5) / 6;
    std::string bands;   // the bands of the picture being made, from its first
    int bandsFrom = -1;  // the band it begins with
    int bandsTo = 0;     // and ends before
    std::uint16_t coloursUsed = 0;
    std::array<std::vector<std::uint8_t>, 16> sixels;
    for (auto& row : sixels) row.assign(static_cast<std::size_t>(layout_.width), 0);

    const auto flush = [&] {
        if (bandsFrom < 0) return;
        appendCursorAt(out, 0, 0);
        const int height = std::min(bandsTo * 6, layout_.y + layout_.height);
        out += "\x1bP0;1;0q\"1;1;" + std::to_string(layout_.x + layout_.width) + ';' + std::to_string(height);
        for (int colour = 0; colour < 16; ++colour) {
            if (!(coloursUsed & (1u << colour))) continue;
            const auto rgb = cgaRgb(colour);
            out += '#' + std::to_string(colour) + ";2;" + std::to_string(percentOf(rgb[0])) + ';' + std::to_string(percentOf(rgb[1])) +
                   ';' + std::to_string(percentOf(rgb[2]));
        }
        out.append(static_cast<std::size_t>(bandsFrom), '-');
        out += bands;
        out += kStringEnd;
        bands.clear();
        bandsFrom = -1;
        coloursUsed = 0;
    };

    for (int band = firstBand; band < endBand; ++band) {
        std::uint16_t here = 0;
        for (auto& row : sixels) std::fill(row.begin(), row.end(), 0);
        for (int bit = 0; bit < 6; ++bit) {
            const int y = band * 6 + bit - layout_.y;
            if (y < 0 || y >= layout_.height) continue;
            const std::uint8_t* now = picture_.pixels.data() + static_cast<std::size_t>(y * layout_.width);
            const std::uint8_t* was = whole ? nullptr : shown_.pixels.data() + static_cast<std::size_t>(y * layout_.width);
            for (int x = 0; x < layout_.width; ++x) {
                if (!whole && now[x] == was[x]) continue;
                sixels[now[x]][static_cast<std::size_t>(x)] |= static_cast<std::uint8_t>(1u << bit);
                here |= static_cast<std::uint16_t>(1u << now[x]);
            }
        }
        if (here == 0) continue;
        if (bandsFrom < 0) bandsFrom = band;
        else bands.append(static_cast<std::size_t>(band - bandsTo + 1), '-');
        bool firstColour = true;
        for (int colour = 0; colour < 16; ++colour) {
            if (!(here & (1u << colour))) continue;
            if (!firstColour) bands += '$';
            firstColour = false;
            bands += '#' + std::to_string(colour);
            const std::vector<std::uint8_t>& row = sixels[static_cast<std::size_t>(colour)];
            int end = layout_.width;
            while (end > 0 && row[static_cast<std::size_t>(end - 1)] == 0) --end;
            appendRun(bands, '?', layout_.x);
            for (int x = 0; x < end;) {
                const std::uint8_t value = row[static_cast<std::size_t>(x)];
                int run = 1;
                while (x + run < end && row[static_cast<std::size_t>(x + run)] == value) ++run;
                appendRun(bands, static_cast<char>('?' + value), run);
                x += run;
            }
        }
        coloursUsed |= here;
        bandsTo = band + 1;
        if (bands.size() >= kSixelPictureBytes) flush();
    }
    flush();
}

}  // namespace leafshow
