#include "render/font_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <variant>
#include <vector>

#include "core/quoting.h"
#include "render/inflate.h"

namespace leafshow {

namespace {

// Real fonts are a few kilobytes; even 65,536 glyphs of 32x32 stay below this.
constexpr std::size_t kMaxFontFileBytes = 16u << 20;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole file, or a problem naming why it could not be read.
std::variant<std::vector<std::uint8_t>, std::string> readWholeFile(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rbe"));
    if (!file) return std::string(std::strerror(errno));
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        errno = 0;
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        const int error = errno;
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > kMaxFontFileBytes) return "larger than " + std::to_string(kMaxFontFileBytes) + " bytes";
        if (got == sizeof chunk) continue;
        // A folder reads as an error, EISDIR, not as an empty file.
        if (std::ferror(file.get())) return std::string(std::strerror(error != 0 ? error : EIO));
        return bytes;
    }
}

}  // namespace

FontOrProblem readPsfFont(std::span<const std::uint8_t> bytes) {
    if (!looksGzipped(bytes)) return parsePsfFont(bytes);
    auto unpacked = gunzip(bytes, kMaxFontFileBytes);
    if (auto* problem = std::get_if<std::string>(&unpacked)) return *problem;
    return parsePsfFont(std::get<std::vector<std::uint8_t>>(unpacked));
}

FontOrProblem loadPsfFontFile(const std::string& path) {
    const auto contents = readWholeFile(path);
    FontOrProblem font = std::string();
    if (auto* problem = std::get_if<std::string>(&contents)) font = *problem;
    else font = readPsfFont(std::get<std::vector<std::uint8_t>>(contents));
    if (auto* problem = std::get_if<std::string>(&font)) return "cannot read the font " + quoted(path) + ": " + *problem;
    return font;
}

}  // namespace leafshow
