/*
 * Turns the command line into Options or the first problem found, and puts the same rules into
 * words for the help, the manual page and the options page. Both sides work from one constant
 * table, whose rows say where an option applies, what it needs or excludes and how its value is
 * stored. parseOptions() first reads the arguments in order, then chooses the host, checks each
 * option against its row for that host and settles the range of frames; the later steps rely on
 * the earlier ones. The phrases for places and alternatives are shared by the error messages and
 * the documentation.
 */
#include "app/options.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "core/quoting.h"

namespace leafshow {

// LEAFSHOW_VERSION must be defined as a string literal, since it is joined to its neighbours at
// compile time. The newline is part of the text because printAnswer() writes it with fputs(),
// which adds none.
const char* const kVersionText = "leafshow " LEAFSHOW_VERSION "\n";
const char* const kUsageHint = "Try 'leafshow --help' for more information.";

namespace {

// A whole number from min to max in decimal digits, read the same whatever
// the count of its leading zeros.
std::optional<std::int64_t> parseWholeNumber(const std::string& text, std::int64_t min, std::int64_t max) {
    // Without this an empty text would read as 0, and be accepted wherever min allows 0.
    if (text.empty()) return std::nullopt;
    // 64 bits leave room for one step past max: with max 2147483647 the value can reach
    // 21474836479 before the loop stops adding digits.
    std::int64_t value = 0;
    for (char c : text) {
        // A sign, a space or a decimal point is refused as well, so "+5" is no number here. The
        // test goes on after the value has passed max.
        if (c < '0' || c > '9') return std::nullopt;
        // Past max the value no longer matters, only that it stays past it.
        if (value <= max) value = value * 10 + (c - '0');
    }
    // "0007" gives 7. "2147483648" ends one past kLastFrame and is refused, as is any longer run
    // of digits, because the value stays past max.
    if (value < min || value > max) return std::nullopt;
    return value;
}

constexpr HostSet kTerminal = hostBit(Host::Terminal);
constexpr HostSet kHeadless = hostBit(Host::Headless);
constexpr HostSet kWindow = hostBit(Host::Window);
// As a row's neededWith this means at least one of the three, not all of them. settleRange() uses
// it too, for the runs that get an end of their own.
constexpr OptionSet kExports = optionBit(OptionId::Png) | optionBit(OptionId::Gif) | optionBit(OptionId::Y4m);

// The largest signed 32-bit number, kept in 64 bits so that settleRange() can add a count of
// frames to it without overflow.
constexpr std::int64_t kLastFrame = 2147483647;
constexpr std::int64_t kLargestScale = 8;

// Makes one function per flag, all with the signature a row's apply needs. Like the other setters
// it returns nothing when the value is stored, and otherwise a phrase that readArguments() puts
// after the option's spelling. The value is ignored, since a flag given one has been refused
// before this is called.
template <bool Options::*Field>
std::optional<std::string> setFlag(Options& options, const std::string&) {
    options.*Field = true;
    return std::nullopt;
}

// Shared by --from and --to, so that both name the range that parseWholeNumber() is given.
std::optional<std::string> frameProblem(const std::string& value) {
    return "needs a whole number from 1 to " + std::to_string(kLastFrame) + ", not " + quoted(value);
}

// The number goes to a local first, so a refused value leaves fromFrame untouched.
std::optional<std::string> setFrom(Options& options, const std::string& value) {
    const auto frame = parseWholeNumber(value, 1, kLastFrame);
    if (!frame) return frameProblem(value);
    options.fromFrame = *frame;
    return std::nullopt;
}

// Here the result can go straight into the field, which is itself optional: a refused value leaves
// it empty, and parsing ends with the problem.
std::optional<std::string> setTo(Options& options, const std::string& value) {
    options.toFrame = parseWholeNumber(value, 1, kLastFrame);
    if (!options.toFrame) return frameProblem(value);
    return std::nullopt;
}

// The words are compared whole and in lower case only. The row's choices list three of them;
// truecolor is accepted besides, as a second word for 24bit.
std::optional<std::string> setColours(Options& options, const std::string& value) {
    if (value == "16") options.colours = ColourMode::Ansi16;
    else if (value == "256") options.colours = ColourMode::Palette256;
    else if (value == "24bit" || value == "truecolor") options.colours = ColourMode::TrueColour;
    else return "needs 16, 256 or 24bit, not " + quoted(value);
    return std::nullopt;
}

// Auto is stored as a mode of its own. Which way of drawing it comes to depends on the terminal's
// answer, which is not known while the command line is read.
std::optional<std::string> setDraw(Options& options, const std::string& value) {
    if (value == "text") options.draw = DrawMode::Text;
    else if (value == "kitty") options.draw = DrawMode::Kitty;
    else if (value == "sixel") options.draw = DrawMode::Sixel;
    else if (value == "auto") options.draw = DrawMode::Auto;
    else return "needs text, kitty, sixel or auto, not " + quoted(value);
    return std::nullopt;
}

// An option not given leaves scale empty, which differs from a scale of 1: the exports then use
// their own default. The cast to int loses nothing, as the value is at most 8.
std::optional<std::string> setScale(Options& options, const std::string& value) {
    const auto scale = parseWholeNumber(value, 1, kLargestScale);
    if (!scale) return "needs a whole number from 1 to " + std::to_string(kLargestScale) + ", not " + quoted(value);
    options.scale = static_cast<int>(*scale);
    return std::nullopt;
}

// Used for --window-id and for XSCREENSAVER_WINDOW, so a wrong id is described the same way
// wherever it came from.
const char* const kWindowIdNeeded = "an X11 window id (decimal, or hexadecimal after 0x)";

std::optional<std::string> setWindowId(Options& options, const std::string& value) {
    options.windowId = parseWindowId(value);
    if (!options.windowId) return std::string("needs ") + kWindowIdNeeded + ", not " + quoted(value);
    return std::nullopt;
}

// The host is chosen once every option has been read: see chooseHost().
std::optional<std::string> selectHost(Options&, const std::string&) { return std::nullopt; }

// --help lists the rows in this order, a heading where it changes.
// clang-format off
constexpr std::array<OptionRow, 23> kOptionRows = {{
    {.id = OptionId::Headless, .name = "--headless",
     .hosts = kHeadless, .selects = Host::Headless,
     .help = "emulated screen, keyboard and clock, at full speed", .apply = selectHost},
    {.id = OptionId::Window, .name = "--window",
     .hosts = kWindow, .selects = Host::Window,
     .help = "a window that looks like a real 40-column text mode", .apply = selectHost},
    {.id = OptionId::From, .name = "--from", .kind = ValueKind::Number, .valueName = "N",
     .hosts = kEveryHost,
     .help = "start at frame N (the frames before it are skipped)", .apply = setFrom},
    {.id = OptionId::To, .name = "--to", .kind = ValueKind::Number, .valueName = "N",
     .hosts = kEveryHost,
     .help = "end after frame N is shown (8707: the whole message)", .apply = setTo},
    {.id = OptionId::Keys, .name = "--keys", .kind = ValueKind::InputFile, .valueName = "FILE",
     .hosts = kHeadless, .refusedHintHosts = kTerminal, .refusedHint = "in the terminal, redirect standard input",
     .help = "take one key byte per frame from FILE (- is stdin);\nthe end of FILE ends the program as Esc does",
     .file = &Options::keys, .dashIsStandardStream = true},
    {.id = OptionId::DumpScreen, .name = "--dump-screen", .kind = ValueKind::OutputFile, .valueName = "FILE",
     .hosts = kHeadless,
     .help = "at the end, write the 2000 bytes of display memory\n(glyph, attribute per cell, row by row)",
     .file = &Options::dumpScreen, .dashIsStandardStream = true},
    {.id = OptionId::Png, .name = "--png", .kind = ValueKind::OutputFile, .valueName = "FILE",
     .hosts = kHeadless, .refusedHintHosts = kWindow, .refusedHint = "with --window use --screenshot",
     .help = "save the last frame as PNG", .file = &Options::png, .dashIsStandardStream = true},
    {.id = OptionId::Gif, .name = "--gif", .kind = ValueKind::OutputFile, .valueName = "FILE",
     .hosts = kHeadless, .refusedHintHosts = kWindow, .refusedHint = "with --window use --screenshot",
     .help = "save frames --from to --to as an animated GIF", .file = &Options::gif, .dashIsStandardStream = true},
    {.id = OptionId::Y4m, .name = "--y4m", .kind = ValueKind::OutputFile, .valueName = "FILE",
     .hosts = kHeadless, .refusedHintHosts = kWindow, .refusedHint = "with --window use --screenshot",
     .help = "save frames --from to --to as YUV4MPEG2 video", .file = &Options::y4m, .dashIsStandardStream = true},
    {.id = OptionId::Record, .name = "--record", .kind = ValueKind::OutputFile, .valueName = "FILE",
     .hosts = kTerminal | kHeadless,
     .help = "write what is sent to the terminal, when it is sent,\nas an asciicast v2 file (a slow terminal is sent fewer\n"
             "frames; with --draw, the pixels' bytes, to replay in\na terminal of the same kind; with --headless: each\nframe at its tick time)",
     .file = &Options::record, .dashIsStandardStream = true},
    {.id = OptionId::Narrow, .name = "--narrow",
     .hosts = kTerminal | kHeadless, .conditionalHosts = kHeadless, .neededWith = optionBit(OptionId::Record),
     .clashesWith = optionBit(OptionId::Wide),
     .help = "one column per cell (default: two where they fit)", .apply = setFlag<&Options::narrow>},
    {.id = OptionId::Wide, .name = "--wide",
     .hosts = kTerminal | kHeadless, .conditionalHosts = kHeadless, .neededWith = optionBit(OptionId::Record),
     .help = "two columns per cell, even where they do not fit", .apply = setFlag<&Options::wide>},
    {.id = OptionId::Colours, .name = "--colors", .alias = "--colours", .kind = ValueKind::Mode, .valueName = "MODE",
     .choices = "16 256 24bit", .hosts = kTerminal | kHeadless, .conditionalHosts = kHeadless, .neededWith = optionBit(OptionId::Record),
     .help = "16, 256 or 24bit, or truecolor (default: what the\nterminal says; with --headless, 24bit)", .apply = setColours},
    {.id = OptionId::Draw, .name = "--draw", .kind = ValueKind::Mode, .valueName = "MODE",
     .choices = "text kitty sixel auto", .hosts = kTerminal,
     .help = "text (the default), kitty or sixel: drawn as text in\nthe terminal's font, or as the window's pixels through\n"
             "kitty's graphics protocol or sixel; auto: pixels where\nthe terminal says it draws them, else text",
     .apply = setDraw},
    {.id = OptionId::Screensaver, .name = "--screensaver",
     .hosts = kTerminal | kWindow,
     .help = "every key ends the show, with exit status 0 (in a\nwindow also a click, the wheel, or moving the mouse\nafter the first second)",
     .apply = setFlag<&Options::screensaver>},
    {.id = OptionId::Square, .name = "--square",
     .hosts = kTerminal | kWindow | kHeadless, .conditionalHosts = kHeadless, .neededWith = kExports,
     .help = "square pixels instead of a 4:3 picture (in the\nterminal, drawn with --draw)", .apply = setFlag<&Options::square>},
    {.id = OptionId::Font, .name = "--font", .kind = ValueKind::InputFile, .valueName = "FILE",
     .hosts = kWindow | kHeadless, .conditionalHosts = kHeadless, .neededWith = kExports,
     .help = "a PSF font (version 1 or 2, gzipped or not)", .file = &Options::font},
    {.id = OptionId::Scale, .name = "--scale", .kind = ValueKind::Number, .valueName = "K",
     .hosts = kWindow | kHeadless, .conditionalHosts = kHeadless, .neededWith = kExports,
     .clashesWith = optionBit(OptionId::WindowId),
     .help = "picture size, K = 1 to 8 (exports: 2)", .apply = setScale},
    {.id = OptionId::Screenshot, .name = "--screenshot", .kind = ValueKind::OutputFile, .valueName = "FILE",
     .hosts = kWindow, .refusedHintHosts = kHeadless, .refusedHint = "with --headless use --png",
     .help = "at the end, save the last frame shown as PNG", .file = &Options::screenshot, .dashIsStandardStream = true},
    {.id = OptionId::WindowId, .name = "--window-id", .kind = ValueKind::Number, .valueName = "ID",
     .hosts = kWindow,
     .help = "draw into the existing X11 window ID (decimal, or hex\nafter 0x) at its size, instead of opening one\n"
             "(default: $XSCREENSAVER_WINDOW, if set)",
     .apply = setWindowId},
    {.id = OptionId::Message, .name = "--message",
     .hosts = kEveryHost, .informational = true,
     .help = "print the scroller's message as UTF-8 text, a\nparagraph a line, and exit", .apply = setFlag<&Options::message>},
    {.id = OptionId::Help, .name = "--help", .alias = "-h",
     .hosts = kEveryHost, .informational = true,
     .help = "show this help and exit", .apply = setFlag<&Options::help>},
    {.id = OptionId::Version, .name = "--version", .alias = "-V",
     .hosts = kEveryHost, .informational = true,
     .help = "show the version and exit", .apply = setFlag<&Options::version>},
}};
// clang-format on

// Each row has a bit in an OptionSet.
static_assert(kOptionRows.size() <= 32);

// The words for a host in messages and headings. The terminal is where the show plays when no
// option selects a place, so it has no option name to show and gets a phrase.
std::string hostName(Host host) {
    switch (host) {
    case Host::Headless: return "--headless";
    case Host::Window: return "--window";
    case Host::Terminal: break;
    }
    return "the terminal";
}

// One option as the command line gave it.
struct Given {
    // Points into kOptionRows, which lasts for the whole run. Two spellings of one option share
    // the pointer, which is how a repeated option is found.
    const OptionRow* row;
    // As typed, alias or not, so that a problem names the option in the user's own words.
    std::string spelling;
    // Empty for an option that takes no value. It is kept after being stored in Options because
    // checkAgainstTable() must still see whether a file name was "-".
    std::string value;
};

// Matches whole spellings only: "--head" does not find --headless. The result is null for an
// unknown option.
const OptionRow* findRow(const std::string& spelling) {
    for (const OptionRow& row : kOptionRows) {
        if (spelling == row.name || (row.alias && spelling == row.alias)) return &row;
    }
    return nullptr;
}

// Splits the arguments into options and their values, and reads each value.
// "--" ends the options, as for every POSIX tool; the program takes no
// other arguments, so anything after it is unexpected. Returns the first
// problem, in the order the arguments came.
std::optional<std::string> readArguments(const std::vector<std::string>& args, Options& options, std::vector<Given>& given) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Tested before the spelling is looked up, since "--" has no row. After a value option it
        // is never seen here: "--keys --" takes it as the file name.
        if (arg == "--") {
            if (i + 1 < args.size()) return "unexpected argument " + quoted(args[i + 1]);
            break;
        }
        // A lone "-" is refused here, as is an empty argument. As a value, in "--keys -", it has
        // already been taken along with its option.
        if (arg.size() < 2 || arg[0] != '-') return "unexpected argument " + quoted(arg);
        // Only a long option can carry its value after "=". In "-h=x" no "=" is looked for, so the
        // whole argument is the spelling and is unknown.
        const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string spelling = arg.substr(0, equals);
        const OptionRow* row = findRow(spelling);
        if (!row) return "unknown option " + quoted(spelling);
        std::string value;
        // The next argument is taken as the value even if it looks like an option: "--to --from"
        // hands "--from" to setTo(), which refuses it. "--scale=" gives an empty value, which is
        // not the same as none.
        if (row->kind != ValueKind::None) {
            if (equals != std::string::npos) value = arg.substr(equals + 1);
            else if (i + 1 < args.size()) value = args[++i];
            else return spelling + " needs a value";
        } else if (equals != std::string::npos) {
            return spelling + " takes no value";
        }
        // Rows are compared, not spellings, so --colors after --colours is a repeat. This comes
        // before the value is stored, so the first value is not overwritten.
        for (const Given& earlier : given) {
            if (earlier.row != row) continue;
            if (earlier.spelling == spelling) return spelling + " can be given only once";
            return spelling + " can be given only once (" + earlier.spelling + " is the same option)";
        }
        // A row with a file member has its value stored directly. A row without one must have an
        // apply function, which is called without a test for null.
        if (row->file) {
            // An empty name in Options stands for an option not given, as addExport() reads it, so
            // accepting one would drop the output without a word.
            if (value.empty()) return spelling + " needs a file name";
            options.*row->file = value;
        } else if (auto problem = row->apply(options, value)) {
            return spelling + " " + *problem;
        }
        // Only accepted options get here, so the later checks need not look at the values' form
        // again.
        given.push_back({row, spelling, value});
    }
    return std::nullopt;
}

OptionSet presentIn(const std::vector<Given>& given) {
    OptionSet present = 0;
    for (const Given& option : given) present |= optionBit(option.row->id);
    return present;
}

// The host a selecting option chose; two of them cannot both have it.
std::optional<std::string> chooseHost(const std::vector<Given>& given, Options& options) {
    // If no option selects a place, this stays null and options.host keeps the value it came with.
    // A second selecting option must be a different one, since readArguments() has refused
    // repeats.
    const Given* chosen = nullptr;
    for (const Given& option : given) {
        if (!option.row->selects) continue;
        if (chosen) return option.spelling + " cannot be used with " + chosen->spelling + " (the show plays in one place at a time)";
        chosen = &option;
        options.host = *option.row->selects;
    }
    return std::nullopt;
}

// Checks every given option against its row for the chosen host: that it
// applies there, next to what it needs, and that a '-' for standard output
// has standard output to itself. Returns the first problem.
std::optional<std::string> checkAgainstTable(const std::vector<Given>& given, Host host) {
    // Gathered before the loop, so the order of the options does not matter: --scale 3 may come
    // before the --png it needs.
    const OptionSet present = presentIn(given);
    const HostSet here = hostBit(host);
    const Given* toStandardOutput = nullptr;
    for (const Given& option : given) {
        const OptionRow& row = *option.row;
        // For --png with --window the row's hosts lack the window's bit, and the hint's hosts have
        // it: "--png does not apply to --window (only to --headless; with --window use
        // --screenshot)".
        if (!(row.hosts & here)) {
            std::string problem = option.spelling + " does not apply to " + hostName(host) + " (only to " + placesPhrase(row);
            if (row.refusedHint && (row.refusedHintHosts & here)) problem += std::string("; ") + row.refusedHint;
            return problem + ")";
        }
        // One of the options in neededWith is enough. With --headless, --scale passes beside --gif
        // alone; in a window it needs no company, as that host is not among its conditional ones.
        if ((row.conditionalHosts & here) && !(present & row.neededWith)) {
            return option.spelling + " does not apply to " + hostName(host) + " without " + eitherOf(row.neededWith) + " (only to " +
                   placesPhrase(row) + ")";
        }
        // clashesOf() works both ways, so whichever option was given first is the one the message
        // starts with.
        if (present & clashesOf(row)) return option.spelling + " cannot be used with " + eitherOf(present & clashesOf(row));
        // Only outputs share standard output. A "-" given to --keys is standard input and goes on
        // without a clash.
        if (row.kind != ValueKind::OutputFile || option.value != "-") continue;
        // Asked once the row is known to apply, so this answers a "-" for an output that the
        // terminal does take, as --record.
        if (host == Host::Terminal) return option.spelling + " - does not apply to the terminal (its standard output is the screen)";
        if (toStandardOutput) {
            return option.spelling + " - clashes with " + toStandardOutput->spelling + " - (only one output can write to standard output)";
        }
        toStandardOutput = &option;
    }
    return std::nullopt;
}

// The range of frames: --from not after --to, and where --to is missing, the
// end the outputs of a headless run imply, if any.
std::optional<std::string> settleRange(const std::vector<Given>& given, Options& options) {
    // Both ends belong to the range, so equal numbers are allowed.
    if (options.toFrame && options.fromFrame > *options.toFrame) {
        return "--from " + std::to_string(options.fromFrame) + " is after --to " + std::to_string(*options.toFrame);
    }
    // In the terminal or a window an empty toFrame stays empty, as Esc can end the show there.
    if (options.host != Host::Headless || options.toFrame) return std::nullopt;
    const OptionSet present = presentIn(given);
    // An export or a recording brings its own end even when --keys is given too. --dump-screen is
    // in neither set, so alone it still needs --to or --keys.
    if (present & (kExports | optionBit(OptionId::Record))) {
        // The 1 is taken off because the first frame counts. Near the top of the range the end is
        // held at kLastFrame: from frame 2147483647 the run covers that frame alone.
        options.toFrame = std::min(options.fromFrame + kDefaultExportFrames - 1, kLastFrame);
    } else if (!(present & optionBit(OptionId::Keys))) {
        // Nothing would end it: it would compute frames at full speed for ever.
        return std::string("--headless without --to or --keys never ends (add --to N; --to 8707 plays the whole message)");
    }
    return std::nullopt;
}

// "      --from N"; "  -h, --help" (a one-letter spelling first, as GNU tools
// put it); "      --colors MODE, --colours MODE".
std::string helpSpellings(const OptionRow& row) {
    // Valueless options add nothing here; for the others the value's name follows each spelling.
    const std::string value = row.valueName ? std::string(" ") + row.valueName : "";
    if (!row.alias) return "      " + std::string(row.name) + value;
    // The second character tells "-h" from "--colours", so an alias needs at least two. "  -h, "
    // is six columns wide, which puts the long names under each other.
    if (row.alias[1] != '-') return "  " + std::string(row.alias) + ", " + row.name + value;
    return "      " + std::string(row.name) + value + ", " + row.alias + value;
}

}  // namespace

// The span refers to the constant table itself, so it stays valid for the whole run. The
// documentation generator depends on the order of the rows as helpText() does.
std::span<const OptionRow> optionTable() { return kOptionRows; }

// Names follow the table's order, whatever the order on the command line, and aliases are not
// used. An empty set gives an empty text.
std::string eitherOf(OptionSet set) {
    std::vector<std::string> names;
    for (const OptionRow& row : kOptionRows) {
        if (set & optionBit(row.id)) names.emplace_back(row.name);
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Three names become "--png, --gif or --y4m", two are joined by "or" alone.
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

// A clash is written in one row only: --narrow names --wide, and the loop finds it again for
// --wide. Writing it in both rows would change nothing, since the bits are merged.
OptionSet clashesOf(const OptionRow& row) {
    OptionSet clashes = row.clashesWith;
    for (const OptionRow& other : kOptionRows) {
        if (other.clashesWith & optionBit(row.id)) clashes |= optionBit(other.id);
    }
    return clashes;
}

std::string placesPhrase(const OptionRow& row) {
    if (row.hosts == kEveryHost && row.conditionalHosts == 0) return "everywhere";
    // Hosts it applies to outright come first, then those where it needs company.
    std::vector<std::string> parts;
    // One pass for each kind of host, so that the phrase for a condition ends the list and cannot
    // be read as covering a host named after it.
    for (const bool conditional : {false, true}) {
        for (const Host host : {Host::Terminal, Host::Headless, Host::Window}) {
            const HostSet bit = hostBit(host);
            // Skips a host the option does not apply to, and one that belongs to the other pass.
            if (!(row.hosts & bit) || ((row.conditionalHosts & bit) != 0) != conditional) continue;
            parts.push_back(hostName(host) + (conditional ? " with " + eitherOf(row.neededWith) : ""));
        }
    }
    // There must be a first part, so a row has to name at least one host.
    std::string text = parts[0];
    // The comma marks off the condition. --square gives "the terminal, --window, and --headless
    // with --png, --gif or --y4m", while --record, without conditions, gives "the terminal and
    // --headless".
    const std::string lastJoin = row.conditionalHosts != 0 ? ", and " : " and ";
    for (std::size_t i = 1; i < parts.size(); ++i) text += (i + 1 == parts.size() ? lastJoin : ", ") + parts[i];
    return text;
}

// The tests come in this order because --headless would otherwise be headed "For --headless", and
// --help "Wherever it plays". Rows that share a heading must stand together in the table, since a
// heading is printed whenever it changes and would appear twice.
std::string optionHeading(const OptionRow& row) {
    if (row.selects) return "Where it plays";
    if (row.informational) return "Other";
    const std::string places = placesPhrase(row);
    if (places == "everywhere") return "Wherever it plays";
    return "For " + places;
}

std::optional<std::uint32_t> parseWindowId(const std::string& text) {
    // The prefix counts only with something after it. Without it the digits are decimal even after
    // a leading zero: "010" is 10, not 8.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::uint64_t value = 0;
    if (text.empty() || text == "0x" || text == "0X") return std::nullopt;
    for (std::size_t i = hex ? 2 : 0; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        // A letter is a digit only after the prefix, so "1c" alone leaves digit at -1 and is
        // refused.
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        // Past the largest id the value no longer matters, only that it stays past it.
        if (value <= 0x1FFFFFFF) value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
    }
    // X11 resource ids leave the top three of their 32 bits clear, which makes 0x1FFFFFFF the
    // largest, and 0 stands for no window. "0x1c00007" gives 29360135.
    if (value == 0 || value > 0x1FFFFFFF) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// getenv() gives a null pointer when the variable is not set, which parseOptions() tests for. The
// text still belongs to the environment.
Environment Environment::ofProcess() { return {std::getenv("XSCREENSAVER_WINDOW")}; }

std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& args) {
    return parseOptions(args, Environment::ofProcess());
}

// A screensaver's window is taken only by --window, and only where the
// command line names none; one the environment names wrongly is refused as
// a command line would be, since drawing elsewhere would be no screensaver.
std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& args, const Environment& environment) {
    Options options;
    std::vector<Given> given;
    // Problems in the arguments themselves come first, so an unknown option is refused even beside
    // --help.
    if (auto problem = readArguments(args, options, given)) return UsageError{*problem};
    // These print something and exit, so rules about where a show plays do not matter: "--help
    // --narrow --wide" shows the help.
    if (options.message || options.help || options.version) return options;
    // The host has to be settled before the next two checks, which both depend on it.
    if (auto problem = chooseHost(given, options)) return UsageError{*problem};
    if (auto problem = checkAgainstTable(given, options.host)) return UsageError{*problem};
    if (auto problem = settleRange(given, options)) return UsageError{*problem};
    const char* named = environment.screensaverWindow;
    // A variable that is set but empty counts as not set. A --scale beside it has passed
    // checkAgainstTable(), which knows only the command line's options, and is dropped below
    // instead of being refused.
    if (options.host == Host::Window && !options.windowId && named && *named) {
        options.windowId = parseWindowId(named);
        if (!options.windowId)
            return UsageError{std::string("XSCREENSAVER_WINDOW must hold ") + kWindowIdNeeded + ", not " + quoted(named)};
        // The screensaver's window has its own size.
        options.scale.reset();
    }
    return options;
}

// Serves the help, the manual page and the options page. The help prints the notes as they are, so
// they carry no backquotes; the other two recognise the option names, and a lone - or --, by
// themselves.
std::vector<std::string> optionNotes() {
    return {
        "Each option may be given once, and -- ends them.",
        "N is a whole number from 1 to " + std::to_string(kLastFrame) +
            " (leading zeros change nothing). A FILE of - is standard input for --keys and standard output for one output at most (not "
            "in the terminal, whose standard output is the screen).",
        "With --headless and without --to, --png, --gif, --y4m and --record cover 10 seconds (" + std::to_string(kDefaultExportFrames) +
            " frames); without any of them a headless run needs --to or --keys to end.",
    };
}

std::string exitStatusText() {
    // Semicolons keep this one sentence, so sentencesOf() leaves it on one line. helpText() puts
    // "Exit status: " before it, while the two pages set it under a heading or marker of their
    // own.
    return "0 after Esc (with --screensaver, any key), the end of the keys, --to or the window closed; 1 after a fault, an output "
           "that could not be written, or when the system refused what the run needed (a file to read or write, memory); 2 for a "
           "bad command line; 128+N after signal N.";
}

namespace {

// Breaks text at its spaces into lines of at most width columns.
std::string wrapped(const std::string& text, std::size_t width) {
    std::string out, line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // The 1 is the space before the word: at width 79 a line of 70 takes a word of 8 and ends
        // full, but a word of 9 starts a new line. A word longer than the width gets a line to
        // itself, unbroken, and no empty line comes before it.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // Steps over the space. After the last word this lands past the end of the text, which
        // ends the loop.
        start = end + 1;
    }
    // The last line is still held back when the loop ends. An empty text comes out as a single
    // newline.
    return out + line + "\n";
}

}  // namespace

// The option list comes from the table: a heading for each run of rows that
// share one, then each row's spellings, its lines of help and what it
// cannot go with.
std::string helpText() {
    std::string text =
        "Usage: leafshow [OPTION]...\n"
        "Play the leaf presentation: a moving field of shade glyphs, a leaf shaded by\n"
        "it and a scroller across the middle row, on a 40x25 colour text screen.\n"
        "It plays in the terminal it was started from unless told otherwise.\n"
        "Esc ends it; every other key is ignored, unless --screensaver is given.\n";
    constexpr std::size_t kTextColumn = 26;
    // Applies to the notes and the exit statuses. The rows' help is broken by hand, so its lines
    // have to fit the 53 columns from kTextColumn to here.
    constexpr std::size_t kWidth = 79;
    std::string heading;
    for (const OptionRow& row : kOptionRows) {
        // No heading is empty, so the first row prints one too.
        if (optionHeading(row) != heading) {
            heading = optionHeading(row);
            text += "\n" + heading + ":\n";
        }
        std::string help = row.help;
        // Added as a line of its own, so it needs no room on the last line of the row's help.
        if (clashesOf(row)) help += "\n(not with " + eitherOf(clashesOf(row)) + ")";
        std::string line = helpSpellings(row);
        // Each turn prints one line of the help. The spellings stand before the first one only;
        // after that the line is empty and becomes pure indent.
        for (std::size_t start = 0;;) {
            const std::size_t end = help.find('\n', start);
            // At least one space must part the spellings from the help. "      --screenshot FILE"
            // is 23 columns and shares its line; the two spellings of --colors take 35 and get a
            // line to themselves, with the help below.
            if (line.size() + 1 > kTextColumn) {
                text += line + "\n";
                line.clear();
            }
            // Only pads, never cuts, since a line that reaches the column has been written out
            // above.
            line.resize(kTextColumn, ' ');
            // On the last line end is npos, and the count is then larger than what is left, which
            // substr() cuts to the end of the text.
            text += line + help.substr(start, end - start) + "\n";
            line.clear();
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    text += "\n";
    for (const std::string& note : optionNotes()) text += wrapped(note, kWidth);
    return text + "\n" + wrapped("Exit status: " + exitStatusText(), kWidth);
}

}  // namespace leafshow
