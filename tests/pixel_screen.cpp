/*
 * Plays the part of a terminal that shows pictures: it takes the bytes a program writes and keeps
 * the pixels they leave. feed() cuts the stream into escape sequences and passes them to
 * control(), kitty() or sixel(). Sixel pixels go straight into canvas_, while kitty pictures stay
 * apart in images_, and shown() lays those over a copy of the canvas. The cursor and modes that
 * control() sets decide where later pictures land, so bytes must arrive in the order written.
 * Departures from the expected protocol are noted through problem().
 */
#include "tests/pixel_screen.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace leafshow::testing {

namespace {

// Splits "a=T,f=100" at its commas into a map. The last pair has no comma, so its end is clamped
// to the text's size and the step past it ends the loop. A key without "=" gets an empty value,
// and a repeated key keeps its last one.
std::map<std::string, std::string> keysOf(std::string_view text) {
    std::map<std::string, std::string> keys;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string_view pair = text.substr(at, comma - at);
        const std::size_t equals = pair.find('=');
        keys[std::string(pair.substr(0, equals))] = equals == std::string_view::npos ? "" : std::string(pair.substr(equals + 1));
        at = comma + 1;
    }
    return keys;
}

// A key that is absent or has an empty value gives the fallback; text that is no number gives 0,
// through atoi.
int numberOr(const std::map<std::string, std::string>& keys, const std::string& key, int fallback) {
    const auto found = keys.find(key);
    return found == keys.end() || found->second.empty() ? fallback : std::atoi(found->second.c_str());
}

// Base64 as RFC 4648 has it; false for anything else.
bool decodeBase64(std::string_view text, std::string& bytes) {
    if (text.size() % 4 != 0) return false;
    const auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    // Each four characters carry 24 bits, six apiece. "TQ==" gives 19 and 16, so the top byte is
    // 19 * 4 + 1 = 77, "M", and the two padding signs drop the other two bytes.
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int group[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only in the last two places of the last group; once it has begun, a
            // further digit is refused, so "TQ=A" fails.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                group[k] = 0;
                ++padding;
            } else if ((group[k] = value(c)) < 0 || padding > 0) {
                return false;
            }
        }
        const std::uint32_t bits = (group[0] << 18) | (group[1] << 12) | (group[2] << 6) | group[3];
        bytes += static_cast<char>(bits >> 16);
        if (padding < 2) bytes += static_cast<char>((bits >> 8) & 0xFF);
        if (padding < 1) bytes += static_cast<char>(bits & 0xFF);
    }
    return true;
}

// A PNG in memory read by libpng as RGB; empty when it is none.
RgbImage pngFromMemory(const std::string& bytes) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return {};
    // The format must be set before the buffer is sized, since PNG_IMAGE_SIZE works from it: three
    // bytes a pixel here.
    png.format = PNG_FORMAT_RGB;
    RgbImage out{static_cast<int>(png.width), static_cast<int>(png.height), {}};
    out.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, out.rgb.data(), 0, nullptr)) return {};
    return out;
}

void drawOnto(RgbImage& onto, const RgbImage& picture, int x, int y) {
    for (int row = 0; row < picture.height; ++row) {
        for (int column = 0; column < picture.width; ++column) {
            const int tx = x + column, ty = y + row;
            // Pixels that fall outside the target are dropped, so a picture may overhang any edge.
            if (tx < 0 || ty < 0 || tx >= onto.width || ty >= onto.height) continue;
            for (int channel = 0; channel < 3; ++channel)
                onto.rgb[static_cast<std::size_t>((ty * onto.width + tx) * 3 + channel)] =
                    picture.rgb[static_cast<std::size_t>((row * picture.width + column) * 3 + channel)];
        }
    }
}

}  // namespace

PixelScreen::PixelScreen(int columns, int rows, int cellWidth, int cellHeight)
    : columns_(columns), rows_(rows), cellWidth_(cellWidth), cellHeight_(cellHeight) {
    clear();
}

void PixelScreen::problem(const std::string& text) {
    // The same text is kept once, however often it recurs, in order of first appearance.
    if (std::find(problems_.begin(), problems_.end(), text) == problems_.end()) problems_.push_back(text);
}

void PixelScreen::clear() {
    canvas_ = {columns_ * cellWidth_, rows_ * cellHeight_, {}};
    canvas_.rgb.assign(static_cast<std::size_t>(canvas_.width * canvas_.height * 3), 0);
}

void PixelScreen::resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    cursorRow_ = cursorColumn_ = 0;
    clear();
}

void PixelScreen::feed(std::string_view bytes) {
    // A sequence may be split between calls. Whatever is incomplete stays in pending_ and is
    // scanned again from its escape byte when more arrives: "ESC [ 2" and then "J" act as one
    // clear.
    pending_ += bytes;
    std::size_t at = 0;
    while (at < pending_.size()) {
        if (pending_[at] != '\x1b') {
            ++at;
            continue;
        }
        if (at + 1 >= pending_.size()) break;
        const char kind = pending_[at + 1];
        if (kind == '[') {
            // Parameters run up to the first byte from 0x40 to 0x7E, which names the control.
            std::size_t end = at + 2;
            while (end < pending_.size() && (pending_[end] < 0x40 || pending_[end] > 0x7E)) ++end;
            if (end >= pending_.size()) break;
            control(std::string_view(pending_).substr(at + 2, end - at - 2), pending_[end]);
            at = end + 1;
        } else if (kind == 'P' || kind == '_') {
            const std::size_t end = pending_.find("\x1b\\", at + 2);
            if (end == std::string::npos) break;
            const std::string_view body = std::string_view(pending_).substr(at + 2, end - at - 2);
            if (kind == '_') kitty(body);
            else sixel(body);
            at = end + 2;
        } else {
            at += 2;
        }
    }
    // Drops only what was handled; after a break, at still points to the escape byte of the
    // unfinished sequence.
    pending_.erase(0, at);
}

void PixelScreen::control(std::string_view body, char final) {
    if (final == 'H') {
        const std::size_t semicolon = body.find(';');
        const int row = std::atoi(std::string(body.substr(0, semicolon)).c_str());
        const int column = semicolon == std::string_view::npos ? 1 : std::atoi(std::string(body.substr(semicolon + 1)).c_str());
        // Positions are sent counting from 1 and kept from 0: "3;5" becomes row 2, column 4.
        // Missing or zero numbers mean 1, so an empty body goes to the top left.
        cursorRow_ = std::max(row, 1) - 1;
        cursorColumn_ = std::max(column, 1) - 1;
    } else if (final == 'J' && body == "2") {
        clear();
    } else if ((final == 'h' || final == 'l') && !body.empty() && body[0] == '?') {
        const std::string_view mode = body.substr(1);
        if (mode == "1049") {
            // Each screen has its own pictures; the main one has none of ours.
            altScreen_ = final == 'h';
            images_.clear();
            clear();
        } else if (mode == "80") {
            sixelDisplayMode_ = final == 'h';
        }
    }
}

// A command, or the next chunk of one: a chunk holds at most 4096 base64
// bytes and, after the first, no key but m (and q).
void PixelScreen::kitty(std::string_view command) {
    if (command.empty() || command[0] != 'G') return problem("an APC string that is no graphics command");
    const std::size_t semicolon = command.find(';');
    // The keys lie between the leading G and the semicolon, hence the length of semicolon - 1.
    // Without a semicolon everything after G is keys and the payload is empty.
    const auto keys = keysOf(command.substr(1, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - 1));
    const std::string_view payload = semicolon == std::string_view::npos ? std::string_view() : command.substr(semicolon + 1);
    longestChunk_ = std::max(longestChunk_, payload.size());
    if (payload.size() > 4096) problem("a chunk of more than 4096 base64 bytes");
    const bool onlyChunkKeys = std::all_of(keys.begin(), keys.end(), [](const auto& key) { return key.first == "m" || key.first == "q"; });
    if (transferOpen_) {
        if (!onlyChunkKeys) problem("a chunk after the first with keys of its own");
    } else if (onlyChunkKeys && payload.empty()) {
        // A last chunk with no transfer open: nothing to do.
        if (numberOr(keys, "q", 0) != 2) problem("a command the terminal would answer (no q=2)");
        return;
    } else {
        // Later chunks do not repeat the keys, so those of the first are kept for finishKitty().
        transferKeys_ = keys;
        transferPayload_.clear();
        if (numberOr(keys, "q", 0) != 2) problem("a command the terminal would answer (no q=2)");
    }
    transferPayload_ += payload;
    // A missing m counts as 0, so a command in one piece finishes at once.
    transferOpen_ = numberOr(keys, "m", 0) == 1;
    if (!transferOpen_) finishKitty();
}

void PixelScreen::finishKitty() {
    const auto& keys = transferKeys_;
    // Without an action key the action is "t", which none of the branches here accept, so it ends
    // up reported as a problem.
    const std::string action = keys.count("a") ? keys.at("a") : "t";
    const int id = numberOr(keys, "i", 0);
    if (action == "q") return;
    if (action == "d") {
        const std::string what = keys.count("d") ? keys.at("d") : "a";
        if (what == "I" || what == "i") images_.erase(id);
        else if (what == "A" || what == "a") images_.clear();
        else problem("a deletion of " + what);
        return;
    }
    std::string png;
    if (numberOr(keys, "f", 32) != 100 || !decodeBase64(transferPayload_, png)) return problem("a picture that is no base64 PNG");
    const RgbImage picture = pngFromMemory(png);
    if (picture.width == 0) return problem("a PNG that libpng cannot read");
    if (action == "T") {
        if (numberOr(keys, "C", 0) != 1) problem("a placement that moves the cursor");
        // The place is fixed in pixels now, and later cursor moves do not shift it. Cursor column
        // 4 with cells 8 pixels wide and X=3 gives 35. An id already in use is replaced.
        images_[id] = {picture, cursorColumn_ * cellWidth_ + numberOr(keys, "X", 0), cursorRow_ * cellHeight_ + numberOr(keys, "Y", 0),
                       true};
        return;
    }
    if (action != "f" || numberOr(keys, "r", 0) != 1) return problem("a command of action " + action + " other than an edit of frame 1");
    const auto found = images_.find(id);
    // Switching to or from the alternate screen empties images_, so an edit sent after that
    // without a new placement is caught here.
    if (found == images_.end()) return problem("an edit of an image the terminal does not have");
    const int x = numberOr(keys, "x", 0), y = numberOr(keys, "y", 0);
    if (x + picture.width > found->second.pixels.width || y + picture.height > found->second.pixels.height)
        problem("an edit outside its image");
    // x and y count from the image's own corner, not the screen's. The stored pixels change, so
    // the next shown() has the edit.
    drawOnto(found->second.pixels, picture, x, y);
}

// ESC P P1 ; P2 ; P3 q, then the picture's bytes.
void PixelScreen::sixel(std::string_view body) {
    const std::size_t q = body.find('q');
    if (q == std::string_view::npos) return problem("a device control string that is no sixel picture");
    const std::string_view parameters = body.substr(0, q);
    const std::size_t first = parameters.find(';');
    // Takes the text between the first and second semicolons: "0;1;0" gives "1". With no second
    // semicolon the length is clamped to the rest.
    const std::string_view second =
        first == std::string_view::npos ? std::string_view() : parameters.substr(first + 1, parameters.find(';', first + 1) - first - 1);
    if (second != "1") problem("a sixel picture that is not transparent where no bit is set");
    ++sixelPictures_;
    const int originX = sixelDisplayMode_ ? 0 : cursorColumn_ * cellWidth_;
    const int originY = sixelDisplayMode_ ? 0 : cursorRow_ * cellHeight_;
    if (!sixelDisplayMode_) problem("a sixel picture placed at the cursor, which may scroll the screen");
    // Registers start black for every picture; colours defined in one do not carry over to the
    // next.
    std::array<std::array<std::uint8_t, 3>, 256> registers{};
    int colour = 0, x = 0, band = 0;
    std::size_t at = q + 1;
    const auto number = [&] {
        int value = 0;
        while (at < body.size() && body[at] >= '0' && body[at] <= '9') value = value * 10 + (body[at++] - '0');
        return value;
    };
    const auto paint = [&](char sixelByte, int count) {
        // A sixel byte less "?" is six bits, the lowest being the top row of the band: "@" sets
        // just the top pixel, "~" all six. Clear bits leave the canvas as it was.
        const int bits = sixelByte - '?';
        // x advances for blank columns and those off the canvas too, so what follows stays
        // aligned.
        for (int k = 0; k < count; ++k, ++x) {
            for (int bit = 0; bit < 6; ++bit) {
                if (!(bits & (1 << bit))) continue;
                const int px = originX + x, py = originY + band * 6 + bit;
                if (px < 0 || py < 0 || px >= canvas_.width || py >= canvas_.height) continue;
                for (int channel = 0; channel < 3; ++channel)
                    canvas_.rgb[static_cast<std::size_t>((py * canvas_.width + px) * 3 + channel)] =
                        registers[static_cast<std::size_t>(colour)][static_cast<std::size_t>(channel)];
            }
        }
    };
    while (at < body.size()) {
        const char c = body[at++];
        if (c == '"') {
            // The four raster attributes are read only to get past them.
            for (int k = 0; k < 4; ++k) {
                number();
                if (at < body.size() && body[at] == ';') ++at;
            }
        } else if (c == '#') {
            colour = std::min(number(), 255);
            // A bare number selects a register; numbers after it also define its colour, as in
            // "#5;2;100;50;0".
            if (at < body.size() && body[at] == ';') {
                int values[4] = {};
                for (int& value : values) {
                    ++at;
                    value = number();
                    if (at >= body.size() || body[at] != ';') break;
                }
                if (values[0] != 2) problem("a sixel colour not given as RGB");
                // Channels come as percentages, capped at 100 and rounded to bytes: 50 gives 12800
                // / 100 = 128, and 100 gives 255.
                for (int channel = 0; channel < 3; ++channel)
                    registers[static_cast<std::size_t>(colour)][static_cast<std::size_t>(channel)] =
                        static_cast<std::uint8_t>((std::min(values[1 + channel], 100) * 255 + 50) / 100);
            }
        } else if (c == '!') {
            const int count = number();
            if (at < body.size()) paint(body[at++], count);
        } else if (c == '$') {
            // Back to the left edge of the same band, so that another colour can be laid over it.
            x = 0;
        } else if (c == '-') {
            x = 0;
            ++band;
        } else if (c >= '?' && c <= '~') {
            paint(c, 1);
        }
    }
}

RgbImage PixelScreen::shown() const {
    // Works on a copy: kitty pictures never enter canvas_, so deleting one brings back what lay
    // beneath.
    RgbImage screen = canvas_;
    for (const auto& entry : images_) {
        if (entry.second.placed) drawOnto(screen, entry.second.pixels, entry.second.x, entry.second.y);
    }
    return screen;
}

RgbImage PixelScreen::shown(int x, int y, int width, int height) const {
    const RgbImage screen = shown();
    RgbImage part{width, height, {}};
    part.rgb.assign(static_cast<std::size_t>(width * height * 3), 0);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const int sx = x + column, sy = y + row;
            // Parts of the rectangle beyond the screen stay black, and the result always has the
            // size asked for.
            if (sx < 0 || sy < 0 || sx >= screen.width || sy >= screen.height) continue;
            for (int channel = 0; channel < 3; ++channel)
                part.rgb[static_cast<std::size_t>((row * width + column) * 3 + channel)] =
                    screen.rgb[static_cast<std::size_t>((sy * screen.width + sx) * 3 + channel)];
        }
    }
    return part;
}

}  // namespace leafshow::testing
