#include <cstdio>

#include "app/output_file.h"
#include "app/runners.h"
#include "content/content_stream.h"
#include "platform/window/window.h"
#include "render/png_writer.h"

namespace leafshow {

namespace {

// Writes the window's last picture to the --screenshot file opened before the
// run; without one (no frame was shown, or it could not be read back) the
// file is left as it was found.
// Returns what went wrong.
std::optional<std::string> saveScreenshot(const WindowPlatform& platform, OutputFile& file) {
    const auto& picture = platform.finalPicture();
    const auto& captureProblem = platform.captureProblem();
    if (!picture || captureProblem) {
        file.discard();
        if (captureProblem) return file.problem(*captureProblem);
        return std::nullopt;
    }
    if (auto problem = file.claim()) return problem;
    if (auto problem = writeRgbPng(file.get(), picture->width, picture->height, picture->rgb.data())) return file.problem(*problem);
    return file.close();
}

}  // namespace

int runWindow(const Options& options, const Font& font) {
    OutputFile screenshot(options.screenshot);
    if (!options.screenshot.empty()) {
        if (auto problem = screenshot.open()) return usageFailure(*problem);
    }
    WindowSettings settings;
    settings.squarePixels = options.square;
    settings.scale = options.scale;
    settings.captureAtClose = !options.screenshot.empty();
    settings.anyInputEnds = options.screensaver;
    settings.foreignWindow = options.windowId;
    settings.notice = [](const std::string& text) { std::fprintf(stderr, "leafshow: %s\n", text.c_str()); };
    WindowPlatform platform(font, settings);
    const PlayOutcome outcome = play(platform, builtinContentRecords(), playRange(options));
    int status = finishPlay(platform, outcome);
    if (!options.screenshot.empty()) {
        if (auto problem = saveScreenshot(platform, screenshot)) {
            std::fprintf(stderr, "leafshow: %s\n", problem->c_str());
            if (status == 0) status = 1;
        }
    }
    return status;
}

}  // namespace leafshow
