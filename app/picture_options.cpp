/*
 * Refuses picture options that contradict each other, then supplies the font and shape to draw
 * with. checkPictureOptions settles the combination before it loads a font, so a usage error is
 * reported without the font file being read. The loaded result stays in a function-local cache,
 * which pictureFont reads again later.
 */
#include "app/picture_options.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "app/runners.h"
#include "render/font_file.h"

namespace leafshow {

bool wantsExports(const Options& options) { return !options.png.empty() || !options.gif.empty() || !options.y4m.empty(); }

namespace {

// The terminal runner turns these options down itself.
std::optional<std::string> badCombination(const Options& options) {
    const bool window = options.backend == Backend::Window;
    if (window && wantsExports(options)) return std::string("--png, --gif and --y4m need --headless; with --window use --screenshot");
    if (!options.screenshot.empty() && !window) return std::string("--screenshot needs --window");
    // An explicit --scale counts even when it equals the default, since the optional only tells
    // whether one was given.
    if (!window && !wantsExports(options) && (!options.font.empty() || options.square || options.scale)) {
        return std::string("--font, --square and --scale need --window, --png, --gif or --y4m");
    }
    int toStandardOutput = 0;
    // Each match adds 1: "-" for both --png and --gif makes 2 and is refused.
    for (const std::string* name : {&options.png, &options.gif, &options.y4m, &options.dumpScreen}) toStandardOutput += *name == "-";
    if (toStandardOutput > 1) return std::string("only one of --png, --gif, --y4m and --dump-screen can write to standard output");
    return std::nullopt;
}

// The font --font names, read once: it may be a pipe, which cannot be read again.
const FontOrProblem& namedFont(const std::string& name) {
    static std::optional<std::pair<std::string, FontOrProblem>> loaded;
    // A failed load is kept too, so the same name gives the same problem again. Another name
    // destroys the entry that earlier references point to.
    if (!loaded || loaded->first != name) loaded.emplace(name, loadPsfFontFile(name));
    return loaded->second;
}

}  // namespace

std::optional<int> checkPictureOptions(const Options& options) {
    if (options.backend == Backend::Terminal) return std::nullopt;
    if (auto problem = badCombination(options)) return usageFailure(*problem);
    if (options.font.empty()) return std::nullopt;
    const FontOrProblem& font = namedFont(options.font);
    if (const auto* problem = std::get_if<std::string>(&font)) {
        std::fprintf(stderr, "leafshow: %s\n", problem->c_str());
        return 2;
    }
    return std::nullopt;
}

// Returns a copy, which a later change of the cache leaves intact.
FontOrProblem pictureFont(const Options& options) {
    if (options.font.empty()) return builtinFont();
    return namedFont(options.font);
}

PictureShape exportShape(const Options& options) { return {options.scale.value_or(kDefaultExportScale), options.square}; }

}  // namespace leafshow
