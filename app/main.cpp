#include <cstdio>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/picture_options.h"
#include "app/runners.h"

namespace leafshow {

int usageFailure(const std::string& problem) {
    std::fprintf(stderr, "leafshow: %s\n%s\n", problem.c_str(), kUsageHint);
    return 2;
}

int finishPlay(Platform& platform, const PlayOutcome& outcome) {
    if (!outcome.fault) return outcome.exitStatus;
    const Fault& fault = *outcome.fault;
    std::fprintf(stderr, "%s in %s\n", fault.message.c_str(), fault.where.c_str());
    if (!fault.cause.empty()) std::fprintf(stderr, "%s\n", fault.cause.c_str());
    std::fprintf(stderr, "%s\n", kHitAnyKey);
    std::fflush(stderr);
    if (auto status = platform.awaitKeyAfterFault()) return *status;
    return outcome.exitStatus != 0 ? outcome.exitStatus : 1;
}

PlayRange playRange(const Options& options) {
    PlayRange range;
    if (options.fromFrame) range.fromFrame = *options.fromFrame;
    range.toFrame = options.toFrame;
    if (!range.toFrame && wantsExports(options)) range.toFrame = range.fromFrame + kDefaultExportFrames - 1;
    return range;
}

}  // namespace leafshow

int main(int argc, char** argv) {
    using namespace leafshow;
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = parseOptions(args);
    if (auto* error = std::get_if<UsageError>(&parsed)) return usageFailure(error->message);
    const Options& options = std::get<Options>(parsed);
    if (options.help) {
        std::fputs(kHelpText, stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(kVersionText, stdout);
        return 0;
    }
    if (auto status = checkPictureOptions(options)) return *status;
    switch (options.backend) {
    case Backend::Headless:
        return runHeadless(options);
    case Backend::Window:
        return runWindow(options);
    case Backend::Terminal:
        break;
    }
    return runTerminal(options);
}
