#include "platform/terminal/terminfo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/files.h"

namespace leafshow {
namespace {

// A compiled description as tic writes one: legacy (16-bit numbers) or
// extended (32-bit), with numbers given (-1 absent), after the names and
// flags given.
std::string description(bool extended, std::vector<long> numbers, const std::string& names = "x|test", int flags = 3) {
    std::string bytes;
    const auto put16 = [&](unsigned value) {
        bytes += static_cast<char>(value & 0xFF);
        bytes += static_cast<char>((value >> 8) & 0xFF);
    };
    put16(extended ? 01036 : 0432);
    put16(static_cast<unsigned>(names.size() + 1));
    put16(static_cast<unsigned>(flags));
    put16(static_cast<unsigned>(numbers.size()));
    put16(1);  // one string
    put16(1);  // of one byte
    bytes += names;
    bytes += '\0';
    bytes.append(static_cast<std::size_t>(flags), '\1');
    if (bytes.size() % 2) bytes += '\0';
    for (const long number : numbers) {
        put16(static_cast<unsigned>(number) & 0xFFFF);
        if (extended) put16(static_cast<unsigned>(number >> 16) & 0xFFFF);
    }
    put16(0);
    bytes += '\0';
    return bytes;
}

std::vector<long> withColours(long colours) {
    std::vector<long> numbers(15, -1);
    numbers[0] = 80;
    numbers[2] = 24;
    numbers[13] = colours;
    return numbers;
}

std::optional<long> coloursOf(const std::string& bytes) {
    return compiledTerminfoColours({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Both formats, names of odd and even length (the padding before the
// numbers), colours absent, cancelled, or past the numbers given; anything
// cut short, overlong or of another magic is no description.
TEST(Terminfo, ColoursFromACompiledDescription) {
    const struct {
        const char* name;
        std::string bytes;
        std::optional<long> colours;
    } cases[] = {
        {"legacy, 8", description(false, withColours(8)), 8},
        {"legacy, 256, even names", description(false, withColours(256), "xy|test"), 256},
        {"legacy, flags making the numbers odd", description(false, withColours(16), "x|test", 2), 16},
        {"extended, 16777216", description(true, withColours(0x1000000)), 0x1000000},
        {"absent", description(false, withColours(-1)), 0},
        {"cancelled", description(false, withColours(-2)), 0},
        {"extended, absent", description(true, withColours(-1)), 0},
        {"fewer numbers than colours'", description(false, {80, -1, 24}), 0},
        {"cut short", description(false, withColours(8)).substr(0, 30), std::nullopt},
        {"a header alone", description(false, withColours(8)).substr(0, 12), std::nullopt},
        {"another magic", "\x1b\x02" + description(false, withColours(8)).substr(2), std::nullopt},
        {"names not ended",
         [] {
             std::string bytes = description(false, withColours(8));
             bytes[12 + 6] = 'z';  // the names' closing NUL
             return bytes;
         }(),
         std::nullopt},
        {"sizes past 32767",
         [] {
             std::string bytes = description(false, withColours(8));
             bytes[7] = '\xff';
             return bytes;
         }(),
         std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& test : cases) EXPECT_EQ(coloursOf(test.bytes), test.colours) << test.name;
}

void writeFile(const std::string& path, const std::string& bytes) {
    mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
    std::ofstream(path, std::ios::binary) << bytes;
}

// The first folder that holds the name decides, by its letter or its code
// in hexadecimal; TERMINFO_DIRS' empty entries are the system's folders. A
// name that could lead out of the folders, or something there that is no
// file, is no terminal's.
TEST(Terminfo, FoundWhereNcursesLooks) {
    EXPECT_EQ(terminfoFolders("/t", "/home/u", "/a::/b"),
              (std::vector<std::string>{"/t", "/home/u/.terminfo", "/a", "/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/b",
                                        "/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}));
    EXPECT_EQ(terminfoFolders(nullptr, "", nullptr), (std::vector<std::string>{"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}));

    const testing::TemporaryFolder first("terminfo"), second("terminfo");
    writeFile(first / "m/mono", description(false, withColours(-1)));
    writeFile(second / "m/mono", description(false, withColours(8)));
    writeFile(second / "6b/kolor", description(true, withColours(256)));
    writeFile(second / "b/broken", "not a description");
    mkdir((second / "d").c_str(), 0755);
    mkdir((second / "d/dir").c_str(), 0755);
    writeFile(second / "e/ok", description(false, withColours(88)));
    const std::vector<std::string> folders = {first.path(), second.path()};
    EXPECT_EQ(terminfoColours("mono", folders), 0);
    EXPECT_EQ(terminfoColours("mono", {second.path()}), 8);
    EXPECT_EQ(terminfoColours("kolor", folders), 256);
    EXPECT_EQ(terminfoColours("broken", folders), std::nullopt);
    EXPECT_EQ(terminfoColours("dir", folders), std::nullopt);
    EXPECT_EQ(terminfoColours("nothing", folders), std::nullopt);
    for (const char* away : {"../e/ok", "e/ok", "..", ".", ""}) EXPECT_EQ(terminfoColours(away, {second / "e"}), std::nullopt) << away;

    // The system's own: Debian's ncurses-base has these.
    const std::vector<std::string> system = terminfoFolders(nullptr, nullptr, nullptr);
    if (terminfoColours("xterm-256color", system)) {
        EXPECT_EQ(terminfoColours("xterm-256color", system), 256);
        EXPECT_EQ(terminfoColours("xterm-mono", system), 0);
        EXPECT_EQ(terminfoColours("vt100", system), 0);
    }
}

}  // namespace
}  // namespace leafshow
