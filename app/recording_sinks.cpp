#include "app/runners.h"

namespace leafshow {

std::optional<std::string> addRecordingSink(const Options& options, FrameSinks&) {
    if (!options.record.empty()) return std::string("recording is not available yet");
    return std::nullopt;
}

}  // namespace leafshow
