#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/picture_options.h"
#include "app/runners.h"
#include "content/content_stream.h"
#include "platform/window/window.h"
#include "render/png_writer.h"

namespace leafshow {

namespace {

// Writes the window's last picture to the --screenshot file opened before the
// run; without one (no frame was shown) the empty file is removed again.
// Returns what went wrong.
std::optional<std::string> saveScreenshot(const WindowPlatform& platform, std::FILE* file, const std::string& name) {
    const auto& picture = platform.finalPicture();
    std::optional<std::string> problem = platform.captureProblem();
    if (picture && !problem) problem = writeRgbPng(file, picture->width, picture->height, picture->rgb.data());
    if (std::fclose(file) != 0 && !problem) problem = std::strerror(errno);
    if (!picture) std::remove(name.c_str());
    if (problem) return "could not write the screenshot '" + name + "': " + *problem;
    return std::nullopt;
}

}  // namespace

int runWindow(const Options& options) {
    const FontOrProblem font = pictureFont(options);
    if (auto* problem = std::get_if<std::string>(&font)) {
        std::fprintf(stderr, "leafshow: %s\n", problem->c_str());
        return 2;
    }
    std::FILE* screenshot = nullptr;
    if (!options.screenshot.empty()) {
        screenshot = std::fopen(options.screenshot.c_str(), "wb");
        if (!screenshot) return usageFailure("cannot write '" + options.screenshot + "': " + std::strerror(errno));
    }
    WindowPlatform platform(std::get<Font>(font), {options.square, options.scale, screenshot != nullptr});
    const PlayOutcome outcome = play(platform, builtinContentRecords(), playRange(options));
    int status = finishPlay(platform, outcome);
    if (screenshot) {
        if (auto problem = saveScreenshot(platform, screenshot, options.screenshot)) {
            std::fprintf(stderr, "leafshow: %s\n", problem->c_str());
            if (status == 0) status = 1;
        }
    }
    return status;
}

}  // namespace leafshow
