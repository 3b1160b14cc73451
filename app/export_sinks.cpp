#include "app/runners.h"

namespace leafshow {

std::optional<std::string> addExportSinks(const Options& options, FrameSinks&) {
    if (!options.png.empty() || !options.gif.empty() || !options.y4m.empty()) return std::string("exports are not available yet");
    return std::nullopt;
}

}  // namespace leafshow
