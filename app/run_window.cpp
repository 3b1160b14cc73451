#include <unistd.h>

#include <cstdio>

#include "app/output_file.h"
#include "app/runners.h"
#include "content/content_stream.h"
#include "platform/window/window.h"
#include "render/png_writer.h"

namespace leafshow {

namespace {

// Writes the window's last picture to the --screenshot file opened before the
// run, even when a signal or a fault ended it: the last frame shown is worth
// having. Without one (no frame was shown, or it could not be read back) the
// file is left as it was found. Returns what went wrong.
std::optional<std::string> saveScreenshot(const WindowPlatform& platform, OutputFile& file) {
    const auto& picture = platform.finalPicture();
    const auto& captureProblem = platform.captureProblem();
    if (!picture || captureProblem) {
        file.abandon();
        if (captureProblem) return file.problem(*captureProblem);
        return std::nullopt;
    }
    if (auto problem = writeRgbPng(file.get(), picture->width, picture->height, picture->rgb.data())) {
        file.abandon();
        return file.problem(*problem);
    }
    return file.commit();
}

}  // namespace

// The window ends the show in order on a signal that would end the program
// (it handles them itself), so a screenshot is saved then too, and no
// temporary file is left.
int runWindow(const Options& options, const Font& font) {
    OutputFile screenshot(options.screenshot);
    if (!options.screenshot.empty()) {
        const NamedFile written[] = {{"--screenshot", options.screenshot, STDOUT_FILENO}};
        std::vector<NamedFile> read;
        if (!options.font.empty()) read.push_back({"--font", options.font, -1});
        if (auto problem = sharedFileProblem(written, read)) return usageFailure(*problem);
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
    std::optional<std::string> problem;
    if (!options.screenshot.empty()) problem = saveScreenshot(platform, screenshot);
    int status = finishPlay(platform, outcome);
    if (problem) {
        std::fprintf(stderr, "leafshow: %s\n", problem->c_str());
        if (status == 0) status = 1;
    }
    return status;
}

}  // namespace leafshow
