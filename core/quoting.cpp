#include "core/quoting.h"

#include <cstdint>
#include <cstdio>

namespace leafshow {

namespace {

// The length of the UTF-8 sequence at text[at] that a terminal shows as a
// character, or 0 for a byte to escape: a control (C0, DEL, C1), a byte
// that starts no valid sequence, an overlong or surrogate form.
std::size_t printableLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t first = byte(at);
    if (first < 0x20 || first == 0x7F) return 0;
    if (first < 0x80) return 1;
    std::size_t length = 0;
    char32_t code = 0;
    if (first >= 0xC2 && first <= 0xDF) length = 2, code = first & 0x1F;
    else if (first >= 0xE0 && first <= 0xEF) length = 3, code = first & 0x0F;
    else if (first >= 0xF0 && first <= 0xF4) length = 4, code = first & 0x07;
    else return 0;
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool outside = (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF || (code >= 0x80 && code <= 0x9F);
    return overlong || outside ? 0 : length;
}

void appendEscape(std::string& out, std::uint8_t byte) {
    switch (byte) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\v': out += "\\v"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: break;
    }
    char octal[5];
    std::snprintf(octal, sizeof octal, "\\%03o", byte);
    out += octal;
}

}  // namespace

std::string quoted(std::string_view text) {
    std::string out = "'";
    bool inQuotes = true;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = printableLength(text, at);
        if (length == 0) {
            // A run of escapes is one $'...' between two quoted stretches.
            if (inQuotes) out = out == "'" ? "$'" : out + "'$'";
            inQuotes = false;
            appendEscape(out, static_cast<std::uint8_t>(text[at]));
            ++at;
            continue;
        }
        if (!inQuotes) out += "''";
        inQuotes = true;
        if (text[at] == '\'') out += "'\\''";
        else out.append(text.substr(at, length));
        at += length;
    }
    out += "'";
    return out;
}

}  // namespace leafshow
