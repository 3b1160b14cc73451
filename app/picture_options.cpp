#include "app/picture_options.h"

#include <cstdio>

#include "app/runners.h"

namespace leafshow {

bool wantsExports(const Options& options) { return !options.png.empty() || !options.gif.empty() || !options.y4m.empty(); }

namespace {

// The terminal runner turns these options down itself.
std::optional<std::string> badCombination(const Options& options) {
    const bool window = options.backend == Backend::Window;
    if (window && wantsExports(options)) return std::string("--png, --gif and --y4m need --headless; with --window use --screenshot");
    if (!options.screenshot.empty() && !window) return std::string("--screenshot needs --window");
    if (!window && !wantsExports(options) && (!options.font.empty() || options.square || options.scale)) {
        return std::string("--font, --square and --scale need --window, --png, --gif or --y4m");
    }
    if (options.y4m == "-" && options.dumpScreen == "-") return std::string("--y4m - and --dump-screen - both write to standard output");
    return std::nullopt;
}

}  // namespace

std::optional<int> checkPictureOptions(const Options& options) {
    if (options.backend == Backend::Terminal) return std::nullopt;
    if (auto problem = badCombination(options)) return usageFailure(*problem);
    if (options.font.empty()) return std::nullopt;
    const FontOrProblem font = loadPsfFontFile(options.font);
    if (auto* problem = std::get_if<std::string>(&font)) {
        std::fprintf(stderr, "leafshow: %s\n", problem->c_str());
        return 2;
    }
    return std::nullopt;
}

FontOrProblem pictureFont(const Options& options) {
    if (options.font.empty()) return builtinFont();
    return loadPsfFontFile(options.font);
}

PictureShape exportShape(const Options& options) { return {options.scale.value_or(kDefaultExportScale), options.square}; }

}  // namespace leafshow
