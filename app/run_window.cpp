#include <unistd.h>

#include <cstdio>
#include <vector>

#include "app/runners.h"
#include "content/content_stream.h"
#include "platform/posix/output_file.h"
#include "platform/window/window.h"
#include "render/png_writer.h"

namespace leafshow {

namespace {

// Writes the window's last picture to the --screenshot file opened before the
// run, even when a signal, a fault or the display's going ended it: the last
// frame computed is worth having. Without one (no frame was computed, or the
// window was too large for one) the file is left as it was found. Returns
// what went wrong.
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
// (it handles them itself), and on losing its display, so a screenshot is
// saved then too, and no temporary file is left.
int runWindow(const Options& options, const Font& font) {
    OutputFile screenshot(options.screenshot, OutputFile::Content::Binary);
    if (!options.screenshot.empty()) {
        if (auto problem = sharedFileProblem(options)) return usageFailure(*problem);
        if (auto problem = screenshot.open()) return openFailure(*problem);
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
    std::vector<std::string> problems;
    if (platform.endProblem()) problems.push_back(*platform.endProblem());
    if (!options.screenshot.empty()) {
        if (auto problem = saveScreenshot(platform, screenshot)) problems.push_back(*problem);
    }
    return finishRun(platform, outcome, problems);
}

}  // namespace leafshow
