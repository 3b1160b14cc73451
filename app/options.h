// The command line: GNU-style long options, "--name VALUE" or "--name=VALUE".
// Every option is one row of optionTable(); the parser checks against it,
// and --help, the completions, the manual page's OPTIONS and
// docs/options.md are made from it, so none drifts from another.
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
// How the terminal draws the show: text, pixels by kitty's protocol or by
// sixel, or whichever the terminal says it draws.
enum class DrawMode { Text, Kitty, Sixel, Auto };

// A run without --to that writes exports or a recording covers ten seconds.
inline constexpr std::int64_t kDefaultExportFrames = 182;

// A command line that passed every check: the host and what each option asked for.
struct Options {
    Host host = Host::Terminal;
    std::int64_t fromFrame = 1;
    // --to; a headless run with exports or --record and no --to ends after
    // kDefaultExportFrames frames, and this holds the last of them.
    std::optional<std::int64_t> toFrame;
    std::string dumpScreen;  // "-" is standard output
    std::string keys;        // "-" is standard input
    bool narrow = false;
    bool wide = false;
    std::optional<ColourMode> colours;
    DrawMode draw = DrawMode::Text;
    std::string record;
    std::string font;
    bool square = false;
    std::optional<int> scale;
    std::string screenshot;
    bool screensaver = false;
    // The X11 window to draw into instead of opening one: --window-id, or
    // with --window the one a desktop screensaver names in the environment.
    std::optional<std::uint32_t> windowId;
    std::string png;
    std::string gif;
    std::string y4m;

    bool message = false;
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
// clang-format off
enum class OptionId {
    Headless, Window, From, To, Keys, DumpScreen, Png, Gif, Y4m, Record, Narrow, Wide, Colours, Draw, Screensaver, Square, Font, Scale,
    Screenshot, WindowId, Message, Help, Version
};
// clang-format on
using OptionSet = unsigned;
constexpr OptionSet optionBit(OptionId id) { return 1u << static_cast<unsigned>(id); }

enum class ValueKind { None, Number, Mode, InputFile, OutputFile };

struct OptionRow {
    OptionId id;
    const char* name;             // "--colors"
    const char* alias = nullptr;  // another spelling ("--colours", "-h"), or null
    ValueKind kind = ValueKind::None;
    const char* valueName = nullptr;  // "N", "FILE"; null without a value
    // For a Mode: the values a shell completes, space-separated ("16 256 24bit").
    const char* choices = nullptr;
    HostSet hosts;  // where it applies
    // Those of its hosts where it applies only beside one of neededWith
    // (--narrow with --headless needs --record).
    HostSet conditionalHosts = 0;
    OptionSet neededWith = 0;
    // Options it cannot go with, named on one row of the two: clashesOf()
    // gives both directions.
    OptionSet clashesWith = 0;
    std::optional<Host> selects = std::nullopt;  // --headless, --window
    bool informational = false;                  // --message, --help, --version: answered without playing
    // Advice added to the refusal in refusedHintHosts ("with --window use --screenshot").
    HostSet refusedHintHosts = 0;
    const char* refusedHint = nullptr;
    const char* help = "";  // its lines in --help, '\n' between them
    // Reads the value into the options; the problem when it is not one.
    std::optional<std::string> (*apply)(Options&, const std::string& value) = nullptr;
    // For an InputFile or OutputFile: the field that takes the file's name
    // (there is no apply then), and whether "-" names the standard stream,
    // standard input for an input, standard output for an output.
    std::string Options::*file = nullptr;
    bool dashIsStandardStream = false;
};

std::span<const OptionRow> optionTable();
// What the row cannot go with, whichever of the two rows names the clash.
OptionSet clashesOf(const OptionRow& row);
// "--wide"; "--png, --gif or --y4m".
std::string eitherOf(OptionSet set);

// What the manual page and docs/options.md say of an option beyond its
// place: sentences, `literal text` in backquotes (option spellings are
// found without them). In app/option_details.cpp, which only what writes
// the docs calls, so the program carries none of it.
const char* optionDetails(OptionId id);
// The paragraphs --help and the docs give after the options, and what the
// exit statuses mean; one line each, wrapped by whoever shows them.
std::vector<std::string> optionNotes();
std::string exitStatusText();

// How the table says where a row applies: "--headless", "the terminal, and
// --headless with --record". The heading --help and the manual page list the
// row under: "Where it plays", "For --headless", "Other".
std::string placesPhrase(const OptionRow& row);
std::string optionHeading(const OptionRow& row);

// What the environment adds to the command line: the window a desktop
// screensaver hands its programs (xscreensaver's XSCREENSAVER_WINDOW), which
// --window draws into unless --window-id names another.
struct Environment {
    const char* screensaverWindow = nullptr;  // unset: null

    static Environment ofProcess();
};

// Reads and checks the whole command line, in the process's environment or
// the one given. With --help or --version nothing is played, so only the
// reading is checked.
std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& args);
std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& args, const Environment& environment);

// An X11 window id as screensavers and xwininfo write it: decimal, or
// hexadecimal after 0x; the protocol keeps the top three bits of an id clear.
std::optional<std::uint32_t> parseWindowId(const std::string& text);

std::string helpText();
extern const char* const kVersionText;
extern const char* const kUsageHint;

}  // namespace leafshow
