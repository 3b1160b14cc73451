#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/headless_outputs.h"
#include "app/runners.h"
#include "content/content_stream.h"
#include "platform/headless/headless.h"

namespace leafshow {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file && file != stdin) std::fclose(file);
    }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// Writes the display memory; the problem when it could not.
std::optional<std::string> dumpScreen(OutputFile& file, const DisplayMemory& memory) {
    const bool written = std::fwrite(memory.data(), 1, memory.size(), file.get()) == memory.size();
    const int error = errno;
    auto closed = file.close();
    if (!written) return file.problem(std::strerror(error));
    return closed;
}

}  // namespace

// Every file is opened before anything runs, the keys first, so that a
// command line that cannot be carried out leaves no file behind.
int runHeadless(const Options& options, const Font& font) {
    InputFile keyFile;
    HeadlessKeys keys = HeadlessKeys::none();
    if (!options.keys.empty()) {
        keyFile.reset(options.keys == "-" ? stdin : std::fopen(options.keys.c_str(), "rb"));
        if (!keyFile) return usageFailure("cannot read the keys file '" + options.keys + "'");
        keys = HeadlessKeys::fromFile(keyFile.get());
    }
    OutputFile dump(options.dumpScreen);
    HeadlessOutputs outputs;
    addRecordingOutput(options, outputs);
    addExportOutputs(options, font, outputs);
    std::vector<OutputFile*> files;
    if (!options.dumpScreen.empty()) files.push_back(&dump);
    for (const auto& output : outputs) files.push_back(&output->file());
    if (auto problem = openAll(files)) return usageFailure(*problem);

    HeadlessPlatform platform(std::move(keys));
    for (const auto& output : outputs) {
        output->begin();
        platform.addSink(output.get());
    }
    const PlayOutcome outcome = play(platform, builtinContentRecords(), playRange(options));
    int status = finishPlay(platform, outcome);
    std::vector<std::string> problems;
    for (const auto& output : outputs) {
        if (auto problem = output->finish()) problems.push_back(*problem);
    }
    if (!options.dumpScreen.empty()) {
        if (auto problem = dumpScreen(dump, platform.screen().memory())) problems.push_back(*problem);
    }
    for (const std::string& problem : problems) std::fprintf(stderr, "leafshow: %s\n", problem.c_str());
    if (!problems.empty() && status == 0) status = 1;
    return status;
}

}  // namespace leafshow
