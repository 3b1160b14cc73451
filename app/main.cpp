#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/runners.h"
#include "render/font_file.h"

namespace leafshow {

namespace {

// --help and --version: text that did not reach standard output (closed,
// or a full disk) is a failure, said on one line, as GNU programs say it.
int printAnswer(const char* text) {
    const bool written = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
    if (written) return 0;
    std::fprintf(stderr, "leafshow: could not write to standard output: %s\n", std::strerror(errno));
    return 1;
}

}  // namespace

}  // namespace leafshow

int main(int argc, char** argv) {
    using namespace leafshow;
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = parseOptions(args);
    if (auto* error = std::get_if<UsageError>(&parsed)) return usageFailure(error->message);
    const Options& options = std::get<Options>(parsed);
    if (options.help) return printAnswer(helpText().c_str());
    if (options.version) return printAnswer(kVersionText);
    if (options.host == Host::Terminal) return runTerminal(options);
    // Read once, here: --font may name a pipe, which cannot be read again.
    std::optional<FontOrProblem> named;
    if (!options.font.empty()) {
        named = loadPsfFontFile(options.font);
        if (const auto* problem = std::get_if<std::string>(&*named)) {
            std::fprintf(stderr, "leafshow: %s\n", problem->c_str());
            return 2;
        }
    }
    const Font& font = named ? std::get<Font>(*named) : builtinFont();
    return options.host == Host::Window ? runWindow(options, font) : runHeadless(options, font);
}
