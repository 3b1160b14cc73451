#include "app/options.h"

#include <functional>

namespace leafshow {

const char* const kVersionText = "leafshow 0.1.0\n";
const char* const kUsageHint = "Try 'leafshow --help' for more information.";

const char* const kHelpText =
    "Usage: leafshow [OPTION]...\n"
    "Play the leaf presentation: a moving field of shade glyphs, a leaf shaded by\n"
    "it and a scroller across the middle row, on a 40x25 colour text screen.\n"
    "Esc ends it; every other key is ignored.\n"
    "\n"
    "Where it plays (the terminal it was started from by default):\n"
    "      --headless        emulated screen, keyboard and clock, as fast as possible\n"
    "      --window          a window that looks like a real 40-column text mode\n"
    "\n"
    "Frames (N is a whole number from 1 to 2147483647):\n"
    "      --from N          start at frame N (earlier frames are skipped, not shown)\n"
    "      --to N            end after frame N has been shown\n"
    "\n"
    "Headless:\n"
    "      --dump-screen FILE  at the end, write the 2000 bytes of display memory\n"
    "                        (glyph, attribute per cell, row by row); - is stdout\n"
    "      --keys FILE       take one key byte per frame from FILE (- is stdin);\n"
    "                        the end of FILE ends the program as Esc does\n"
    "\n"
    "Terminal:\n"
    "      --narrow          one terminal column per cell (default: two if they fit)\n"
    "      --wide            two terminal columns per cell, even if they do not fit\n"
    "      --colors MODE     16, 256 or 24bit (default: what the terminal says)\n"
    "      --record FILE     write what is sent to the terminal as an asciicast v2\n"
    "                        file (with --headless: at each frame's tick time)\n"
    "\n"
    "Window and pictures (Alt+Enter or F11 in the window: full screen):\n"
    "      --font FILE       a PSF font (version 1 or 2, gzipped or not)\n"
    "      --square          square pixels instead of a 4:3 picture\n"
    "      --scale K         picture size, K = 1 to 8 (exports: 2)\n"
    "      --screenshot FILE with --window: save the last frame shown as PNG\n"
    "      --png FILE        save the last frame as PNG\n"
    "      --gif FILE        save frames --from to --to as an animated GIF\n"
    "      --y4m FILE        save frames --from to --to as YUV4MPEG2 video (- is stdout)\n"
    "                        (--png, --gif and --y4m go with --headless; without\n"
    "                        --to they cover 10 seconds, 182 frames)\n"
    "\n"
    "      --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "\n"
    "Exit status: 0 after Esc or the end of the keys, 1 after a fault, 2 for a\n"
    "bad command line, 128+N after signal N.\n";

std::optional<std::int64_t> parseFrameNumber(const std::string& text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 2147483647) return std::nullopt;
    return value;
}

namespace {

using Handler = std::function<std::optional<std::string>(Options&, const std::string&)>;

struct OptionRule {
    const char* name;
    bool takesValue;
    Handler apply;  // returns a problem, or nothing when the value is good
};

Handler flag(bool Options::*field) {
    return [field](Options& o, const std::string&) -> std::optional<std::string> {
        o.*field = true;
        return std::nullopt;
    };
}

Handler text(std::string Options::*field) {
    return [field](Options& o, const std::string& v) -> std::optional<std::string> {
        if (v.empty()) return std::string("needs a file name");
        o.*field = v;
        return std::nullopt;
    };
}

Handler frame(std::optional<std::int64_t> Options::*field) {
    return [field](Options& o, const std::string& v) -> std::optional<std::string> {
        o.*field = parseFrameNumber(v);
        if (!(o.*field)) return "needs a whole number from 1 to 2147483647, not '" + v + "'";
        return std::nullopt;
    };
}

Handler backend(Backend which) {
    return [which](Options& o, const std::string&) -> std::optional<std::string> {
        o.backend = which;
        return std::nullopt;
    };
}

std::optional<std::string> applyColours(Options& o, const std::string& v) {
    if (v == "16") o.colours = ColourMode::Ansi16;
    else if (v == "256") o.colours = ColourMode::Palette256;
    else if (v == "24bit" || v == "truecolor") o.colours = ColourMode::TrueColour;
    else return "needs 16, 256 or 24bit, not '" + v + "'";
    return std::nullopt;
}

std::optional<std::string> applyScale(Options& o, const std::string& v) {
    if (v.size() != 1 || v[0] < '1' || v[0] > '8') return "needs a whole number from 1 to 8, not '" + v + "'";
    o.scale = v[0] - '0';
    return std::nullopt;
}

const std::vector<OptionRule>& optionTable() {
    static const std::vector<OptionRule> table = {
        {"headless", false, backend(Backend::Headless)},
        {"window", false, backend(Backend::Window)},
        {"from", true, frame(&Options::fromFrame)},
        {"to", true, frame(&Options::toFrame)},
        {"dump-screen", true, text(&Options::dumpScreen)},
        {"keys", true, text(&Options::keys)},
        {"narrow", false, flag(&Options::narrow)},
        {"wide", false, flag(&Options::wide)},
        {"colors", true, applyColours},
        {"colours", true, applyColours},
        {"record", true, text(&Options::record)},
        {"font", true, text(&Options::font)},
        {"square", false, flag(&Options::square)},
        {"scale", true, applyScale},
        {"screenshot", true, text(&Options::screenshot)},
        {"png", true, text(&Options::png)},
        {"gif", true, text(&Options::gif)},
        {"y4m", true, text(&Options::y4m)},
        {"help", false, flag(&Options::help)},
        {"version", false, flag(&Options::version)},
    };
    return table;
}

const OptionRule* findOption(const std::string& name) {
    for (const OptionRule& rule : optionTable()) {
        if (name == rule.name) return &rule;
    }
    return nullptr;
}

}  // namespace

std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0 || arg.size() == 2) return UsageError{"unexpected argument '" + arg + "'"};
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const OptionRule* rule = findOption(name);
        if (!rule) return UsageError{"unknown option '--" + name + "'"};
        std::string value;
        if (rule->takesValue) {
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return UsageError{"option '--" + name + "' needs a value"};
            }
        } else if (equals != std::string::npos) {
            return UsageError{"option '--" + name + "' takes no value"};
        }
        if (auto problem = rule->apply(options, value)) return UsageError{"option '--" + name + "' " + *problem};
    }
    if (options.narrow && options.wide) return UsageError{"--narrow and --wide cannot go together"};
    if (options.fromFrame && options.toFrame && *options.fromFrame > *options.toFrame) {
        return UsageError{"--from " + std::to_string(*options.fromFrame) + " is after --to " + std::to_string(*options.toFrame)};
    }
    return options;
}

}  // namespace leafshow
