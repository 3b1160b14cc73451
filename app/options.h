// The command line: GNU-style long options, "--name VALUE" or "--name=VALUE".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace leafshow {

enum class Backend { Terminal, Headless, Window };
enum class ColourMode { Ansi16, Palette256, TrueColour };

struct Options {
    Backend backend = Backend::Terminal;
    std::optional<std::int64_t> fromFrame;
    std::optional<std::int64_t> toFrame;
    std::string dumpScreen;  // "-" is standard output
    std::string keys;        // "-" is standard input
    // Terminal.
    bool narrow = false;
    bool wide = false;
    std::optional<ColourMode> colours;
    std::string record;
    // Window and exports.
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
    std::string message;  // one line naming the problem
};

std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& args);

// "FRAME is a whole number from 1 to 2147483647"
std::optional<std::int64_t> parseFrameNumber(const std::string& text);

extern const char* const kHelpText;
extern const char* const kVersionText;
extern const char* const kUsageHint;

}  // namespace leafshow
