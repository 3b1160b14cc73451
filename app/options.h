// The command line: GNU-style long options, "--name VALUE" or "--name=VALUE".
//
// Every option is one row of optionTable(): its spellings, its value, the
// hosts it applies to and its line of help. parseOptions() reads arguments
// and checks them against that table in one step, so what --help, the manual
// page and the checks say about an option cannot drift apart.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace leafshow {

// Where the show plays.
enum class Host { Terminal, Headless, Window };
enum class ColourMode { Ansi16, Palette256, TrueColour };

// A run without --to that writes exports or a recording covers ten seconds.
inline constexpr std::int64_t kDefaultExportFrames = 182;

// A command line that passed every check: the host and what each option asked for.
struct Options {
    Host host = Host::Terminal;
    std::int64_t fromFrame = 1;
    // With --headless, exports and --record and no --to, the last of their
    // kDefaultExportFrames frames.
    std::optional<std::int64_t> toFrame;
    std::string dumpScreen;  // "-" is standard output
    std::string keys;        // "-" is standard input
    bool narrow = false;
    std::optional<ColourMode> colours;
    std::string record;
    std::string font;
    bool square = false;
    std::optional<int> scale;
    std::string screenshot;
    std::string png;
    std::string gif;
    std::string y4m;

    bool help = false;
    bool version = false;
};

struct UsageError {
    std::string message;  // one line naming the option and the problem
};

using HostSet = unsigned;
constexpr HostSet hostBit(Host host) { return 1u << static_cast<unsigned>(host); }
inline constexpr HostSet kEveryHost = hostBit(Host::Terminal) | hostBit(Host::Headless) | hostBit(Host::Window);

// The options, in the order --help lists them. An OptionSet names some of them.
enum class OptionId { Headless, Window, From, To, Keys, DumpScreen, Png, Gif, Y4m, Record, Narrow, Colours, Font, Square, Scale, Screenshot, Help, Version };
using OptionSet = unsigned;
constexpr OptionSet optionBit(OptionId id) { return 1u << static_cast<unsigned>(id); }

enum class ValueKind { None, Number, Mode, InputFile, OutputFile };

struct OptionRow {
    OptionId id;
    const char* name;   // "--colors"
    const char* alias;  // another spelling ("--colours", "-h"), or null
    ValueKind kind;
    const char* valueName;  // "N", "FILE"; null without a value
    HostSet hosts;          // where it applies
    // In these of its hosts it applies only next to one of neededWith.
    HostSet conditionalHosts = 0;
    OptionSet neededWith = 0;
    bool repeatable = false;
    std::optional<Host> selects = std::nullopt;  // --headless, --window
    bool informational = false;   // --help, --version: answered without playing
    // Advice added when it is refused in refusedHintHosts.
    HostSet refusedHintHosts = 0;
    const char* refusedHint = nullptr;
    const char* help = "";  // its lines in --help, '\n' between them
    // Reads the value into the options; the problem when it is not one.
    std::optional<std::string> (*apply)(Options&, const std::string& value) = nullptr;
};

std::span<const OptionRow> optionTable();
const OptionRow& optionRow(OptionId id);

// How the table says where a row applies: "--headless", "the terminal, and
// --headless with --record". The heading --help and the manual page list the
// row under: "Where it plays", "For --headless", "Other".
std::string placesPhrase(const OptionRow& row);
std::string optionHeading(const OptionRow& row);

// Reads and checks the whole command line. With --help or --version nothing
// is played, so only the reading is checked.
std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& args);

// A whole number from min to max, in decimal digits; leading zeros are read
// as they always are, whatever their count.
std::optional<std::int64_t> parseWholeNumber(const std::string& text, std::int64_t min, std::int64_t max);

std::string helpText();
extern const char* const kVersionText;
extern const char* const kUsageHint;

}  // namespace leafshow
