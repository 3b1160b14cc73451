#include "platform/terminal/terminfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace leafshow {

namespace {

constexpr unsigned kLegacyMagic = 0432;     // numbers of 16 bits
constexpr unsigned kExtendedMagic = 01036;  // numbers of 32 bits
// `colors` is the fourteenth number of every description.
constexpr std::size_t kColoursNumber = 13;
// Larger than any description ncurses writes (4096 bytes legacy, 32768
// extended), with room to spare; a larger file is no description.
constexpr std::size_t kLargestDescription = 65536;

unsigned short16(std::span<const std::uint8_t> bytes, std::size_t at) { return bytes[at] | (bytes[at + 1] << 8); }

// The whole of a regular file no larger than the largest description.
std::optional<std::vector<std::uint8_t>> readSmallFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    std::optional<std::vector<std::uint8_t>> contents;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) <= kLargestDescription) {
        std::vector<std::uint8_t> bytes(kLargestDescription + 1);
        std::size_t size = 0;
        for (ssize_t n; size < bytes.size() && (n = read(fd, bytes.data() + size, bytes.size() - size)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            size += static_cast<std::size_t>(n);
        }
        if (size <= kLargestDescription) {
            bytes.resize(size);
            contents = std::move(bytes);
        }
    }
    close(fd);
    return contents;
}

}  // namespace

// Header: magic, then the sizes of the names, the flags, the numbers, the
// string offsets and the string table, each 16 bits little-endian; then the
// names, the flags (a byte each), a byte to make the numbers start at an
// even offset, the numbers. A number of -1 is absent, -2 cancelled.
std::optional<long> compiledTerminfoColours(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12) return std::nullopt;
    const unsigned magic = short16(bytes, 0);
    if (magic != kLegacyMagic && magic != kExtendedMagic) return std::nullopt;
    const std::size_t numberBytes = magic == kLegacyMagic ? 2 : 4;
    const std::size_t names = short16(bytes, 2), flags = short16(bytes, 4), numbers = short16(bytes, 6);
    const std::size_t strings = short16(bytes, 8), table = short16(bytes, 10);
    // Counts past the top of a signed 16-bit number are no description's.
    if (names >= 0x8000 || flags >= 0x8000 || numbers >= 0x8000 || strings >= 0x8000 || table >= 0x8000) return std::nullopt;
    std::size_t at = 12 + names + flags;
    at += at % 2;
    if (at + numbers * numberBytes + strings * 2 + table > bytes.size()) return std::nullopt;
    if (names == 0 || bytes[12 + names - 1] != 0) return std::nullopt;
    if (numbers <= kColoursNumber) return 0;
    const std::size_t number = at + kColoursNumber * numberBytes;
    long value = 0;
    if (numberBytes == 2) {
        value = static_cast<std::int16_t>(short16(bytes, number));
    } else {
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(short16(bytes, number)) |
                                          (static_cast<std::uint32_t>(short16(bytes, number + 2)) << 16));
    }
    return value < 0 ? 0 : value;
}

std::vector<std::string> terminfoFolders(const char* terminfo, const char* home, const char* terminfoDirs) {
    static const char* const kSystem[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    std::vector<std::string> folders;
    if (terminfo && *terminfo) folders.emplace_back(terminfo);
    if (home && *home) folders.push_back(std::string(home) + "/.terminfo");
    if (terminfoDirs && *terminfoDirs) {
        const std::string_view dirs(terminfoDirs);
        for (std::size_t from = 0;;) {
            const std::size_t colon = std::min(dirs.find(':', from), dirs.size());
            const std::string_view folder = dirs.substr(from, colon - from);
            if (folder.empty()) folders.insert(folders.end(), std::begin(kSystem), std::end(kSystem));
            else folders.emplace_back(folder);
            if (colon == dirs.size()) break;
            from = colon + 1;
        }
    }
    folders.insert(folders.end(), std::begin(kSystem), std::end(kSystem));
    return folders;
}

// A name with a slash, or one that is a folder's own name, could lead out
// of the folder: it is no terminal's.
std::optional<long> terminfoColours(std::string_view term, const std::vector<std::string>& folders) {
    if (term.empty() || term.size() > 255 || term == "." || term == ".." || term.find('/') != std::string_view::npos ||
        term.find('\0') != std::string_view::npos)
        return std::nullopt;
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
    for (const std::string& folder : folders) {
        for (const std::string& letter : {std::string(1, term[0]), std::string(hex)}) {
            const std::optional<std::vector<std::uint8_t>> bytes = readSmallFile(folder + "/" + letter + "/" + std::string(term));
            if (bytes) return compiledTerminfoColours(*bytes);
        }
    }
    return std::nullopt;
}

}  // namespace leafshow
