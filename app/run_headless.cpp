#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/headless_outputs.h"
#include "app/runners.h"
#include "app/stop_signals.h"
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

// Every file the run writes, and the files it reads that an output must not
// be.
std::optional<std::string> sharedFileProblem(const Options& options) {
    std::vector<NamedFile> outputs, inputs;
    const auto add = [](std::vector<NamedFile>& files, const char* option, const std::string& name, int standardFd) {
        if (!name.empty()) files.push_back({option, name, standardFd});
    };
    add(outputs, "--dump-screen", options.dumpScreen, STDOUT_FILENO);
    add(outputs, "--record", options.record, STDOUT_FILENO);
    add(outputs, "--png", options.png, STDOUT_FILENO);
    add(outputs, "--gif", options.gif, STDOUT_FILENO);
    add(outputs, "--y4m", options.y4m, STDOUT_FILENO);
    add(inputs, "--keys", options.keys, STDIN_FILENO);
    add(inputs, "--font", options.font, -1);
    return sharedFileProblem(outputs, inputs);
}

struct Completion {
    std::vector<std::string> problems;
    int signal = 0;  // one came before anything was put in place, so nothing was
};

// Each output writes what follows its last frame, then every file is
// finished, and only when all are is any put in place: a run that cannot
// write one of its outputs writes none. A file's own failed write is told
// rather than what its writer made of it.
Completion completeOutputs(const HeadlessOutputs& outputs, OutputFile* dump, const DisplayMemory& screen,
                           std::span<OutputFile* const> files) {
    Completion completion;
    for (const auto& output : outputs) {
        auto problem = output->finish();
        if (problem && !output->failed()) completion.problems.push_back(*problem);
    }
    if (dump) std::fwrite(screen.data(), 1, screen.size(), dump->get());
    const std::vector<std::string> unfinished = finishAll(files);
    completion.problems.insert(completion.problems.end(), unfinished.begin(), unfinished.end());
    completion.signal = StopSignals::received();
    if (!completion.problems.empty() || completion.signal != 0) {
        abandonAll(files);
        return completion;
    }
    completion.problems = commitAll(files);
    return completion;
}

}  // namespace

// Every file is opened before anything runs, the keys first, so that a
// command line that cannot be carried out writes nothing. Signals are held
// from the start: even a wait to open a pipe ends in order.
int runHeadless(const Options& options, const Font& font) {
    const StopSignals signals;
    if (auto problem = sharedFileProblem(options)) return usageFailure(*problem);
    InputFile keyFile;
    HeadlessKeys keys = HeadlessKeys::none();
    if (!options.keys.empty()) {
        keyFile.reset(options.keys == "-" ? stdin : std::fopen(options.keys.c_str(), "rb"));
        if (!keyFile && StopSignals::received() != 0) return 128 + StopSignals::received();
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
    if (auto problem = openAll(files)) {
        if (StopSignals::received() != 0) return 128 + StopSignals::received();
        return usageFailure(*problem);
    }

    HeadlessPlatform platform(std::move(keys));
    for (const auto& output : outputs) {
        output->begin();
        platform.addSink(output.get());
    }
    const auto failed = [&outputs] {
        return std::any_of(outputs.begin(), outputs.end(), [](const auto& output) { return output->failed(); });
    };
    const PlayOutcome outcome = playUntilStopped(platform, playRange(options), failed);
    Completion completion;
    if (outcome.exitStatus == 0 && !outcome.fault) {
        completion = completeOutputs(outputs, options.dumpScreen.empty() ? nullptr : &dump, platform.screen().memory(), files);
    } else {
        // A signal ends the run without a word; a write that failed is told.
        completion.signal = StopSignals::received();
        for (OutputFile* file : files) {
            if (completion.signal == 0 && file->writeError() != 0)
                completion.problems.push_back(file->problem(std::strerror(file->writeError())));
        }
        abandonAll(files);
    }
    int status = finishPlay(platform, outcome);
    if (completion.signal != 0) return 128 + completion.signal;
    for (const std::string& problem : completion.problems) std::fprintf(stderr, "leafshow: %s\n", problem.c_str());
    if (!completion.problems.empty() && status == 0) status = 1;
    return status;
}

}  // namespace leafshow
