#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/runners.h"
#include "content/content_stream.h"
#include "engine/message_text.h"
#include "render/font_file.h"

namespace leafshow {

namespace {

// --help, --version and --message: text that did not reach standard output
// (closed, or a full disk) is a failure, said on one line, as GNU programs
// say it.
int printAnswer(const char* text) {
    const bool written = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
    if (written) return 0;
    std::fprintf(stderr, "leafshow: could not write to standard output: %s\n", std::strerror(errno));
    return 1;
}

// The scroller's message, a paragraph a line with a blank line between, to
// read, search, translate or hear. Damaged content is its fault report.
int printMessage() {
    const auto paragraphs = messageParagraphs(builtinContentRecords());
    if (const auto* fault = std::get_if<Fault>(&paragraphs)) {
        std::fputs(faultReport(*fault).c_str(), stderr);
        return 1;
    }
    std::string text;
    for (const std::string& paragraph : std::get<std::vector<std::string>>(paragraphs)) {
        text += text.empty() ? "" : "\n";
        text += paragraph + "\n";
    }
    return printAnswer(text.c_str());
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
    if (options.message) return printMessage();
    if (options.host == Host::Terminal) return runTerminal(options);
    // Read once, here: --font may name a pipe, which cannot be read again.
    std::optional<FontOrProblem> named;
    if (!options.font.empty()) {
        named = loadPsfFontFile(options.font);
        if (const auto* problem = std::get_if<std::string>(&*named)) return runFailure(*problem);
    }
    const Font& font = named ? std::get<Font>(*named) : builtinFont();
    return options.host == Host::Window ? runWindow(options, font) : runHeadless(options, font);
}
