#include "platform/ansi/asciicast.h"

#include <cstdint>

#include "core/palette.h"

namespace leafshow {

namespace {

// JSON string contents. The renderer sends valid UTF-8, which JSON carries
// as it is; control bytes are escaped.
void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

// A value from the environment holds whatever bytes were put there; only its
// ASCII ones go into the JSON, each other byte becoming '?'.
std::string asciiOnly(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    }
    return out;
}

std::string hexColour(std::uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb));
    return text;
}

}  // namespace

std::string asciicastHeader(int columns, int rows, long long unixTime, std::string_view term) {
    std::string palette;
    for (int ansi = 0; ansi < 16; ++ansi) {
        const int cga = (ansi & 10) | ((ansi & 1) << 2) | ((ansi >> 2) & 1);
        if (ansi != 0) palette += ':';
        palette += hexColour(kCgaPalette[static_cast<std::size_t>(cga)]);
    }
    std::string header = "{\"version\": 2, \"width\": " + std::to_string(columns) + ", \"height\": " + std::to_string(rows);
    if (unixTime != 0) header += ", \"timestamp\": " + std::to_string(unixTime);
    header += ", \"title\": \"leafshow\", \"env\": {\"TERM\": ";
    appendJsonString(header, asciiOnly(term));
    header += "}, \"theme\": {\"fg\": \"#aaaaaa\", \"bg\": \"#000000\", \"palette\": \"" + palette + "\"}}\n";
    return header;
}

std::string asciicastEvent(double seconds, char kind, std::string_view data) {
    char time[32];
    std::snprintf(time, sizeof time, "[%.6f, \"%c\", ", seconds, kind);
    std::string line = time;
    appendJsonString(line, data);
    line += "]\n";
    return line;
}

bool AsciicastWriter::open(const std::string& path) {
    file_.reset(std::fopen(path.c_str(), "wb"));
    path_ = path;
    failed_ = false;
    written_ = false;
    return file_ != nullptr;
}

void AsciicastWriter::put(const std::string& line) {
    if (!file_ || failed_) return;
    written_ = true;
    if (std::fwrite(line.data(), 1, line.size(), file_.get()) != line.size()) failed_ = true;
}

void AsciicastWriter::header(int columns, int rows, long long unixTime, std::string_view term) {
    put(asciicastHeader(columns, rows, unixTime, term));
}

void AsciicastWriter::output(double seconds, std::string_view bytes) {
    if (!bytes.empty()) put(asciicastEvent(seconds, 'o', bytes));
}

void AsciicastWriter::resize(double seconds, int columns, int rows) {
    put(asciicastEvent(seconds, 'r', std::to_string(columns) + "x" + std::to_string(rows)));
}

std::optional<std::string> AsciicastWriter::close() {
    if (!file_) return std::nullopt;
    const bool flushed = std::fflush(file_.get()) == 0;
    const bool closed = std::fclose(file_.release()) == 0;
    if (failed_ || !flushed || !closed) return "could not write the recording to '" + path_ + "'";
    return std::nullopt;
}

}  // namespace leafshow
