#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <system_error>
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

// What the program was at, for the one line that says why it could not go
// on: "out of memory" and this.
const char* gDoing = "reading the command line";

int run(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = parseOptions(args);
    if (auto* error = std::get_if<UsageError>(&parsed)) return usageFailure(error->message);
    const Options& options = std::get<Options>(parsed);
    gDoing = "writing the help";
    if (options.help) return printAnswer(helpText().c_str());
    if (options.version) return printAnswer(kVersionText);
    gDoing = "writing the message";
    if (options.message) return printMessage();
    gDoing = "playing the show";
    if (options.host == Host::Terminal) return runTerminal(options);
    // Read once, here: --font may name a pipe, which cannot be read again.
    std::optional<FontOrProblem> named;
    if (!options.font.empty()) {
        gDoing = "reading the font";
        named = loadPsfFontFile(options.font);
        if (const auto* problem = std::get_if<std::string>(&*named)) return runFailure(*problem);
        gDoing = "playing the show";
    }
    const Font& font = named ? std::get<Font>(*named) : builtinFont();
    return options.host == Host::Window ? runWindow(options, font) : runHeadless(options, font);
}

}  // namespace

}  // namespace leafshow

// Memory that runs out where no output is being made (the command line, the
// font, the show's own tables, a host's buffers), or a thread the system
// will not start, ends the program with one line and exit status 1; what
// was set up has been undone on the way here (the terminal put back, every
// output given up). The line is written without taking any memory.
int main(int argc, char** argv) {
    try {
        return leafshow::run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "leafshow: out of memory %s\n", leafshow::gDoing);
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "leafshow: %s while %s\n", error.what(), leafshow::gDoing);
    }
    return 1;
}
