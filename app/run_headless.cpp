#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/headless_outputs.h"
#include "app/runners.h"
#include "content/content_stream.h"
#include "core/quoting.h"
#include "platform/headless/headless.h"
#include "platform/posix/signals.h"

namespace leafshow {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file && file != stdin) std::fclose(file);
    }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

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
        if (problem && output->file().writeError() == 0) completion.problems.push_back(*problem);
    }
    if (dump) std::fwrite(screen.data(), 1, screen.size(), dump->get());
    const std::vector<std::string> unfinished = finishAll(files);
    completion.problems.insert(completion.problems.end(), unfinished.begin(), unfinished.end());
    completion.signal = SignalOwner::received();
    if (!completion.problems.empty() || completion.signal != 0) {
        abandonAll(files);
        return completion;
    }
    completion.problems = commitAll(files);
    return completion;
}

std::string keysProblem(const Options& options, int error) {
    return "cannot read the keys file " + quoted(options.keys) + ": " + std::strerror(error);
}

}  // namespace

// Every file is opened before anything runs, the keys first, so that a
// command line that cannot be carried out writes nothing. Signals are held
// from the start: even a wait to open a pipe ends in order.
int runHeadless(const Options& options, const Font& font) {
    SignalOwner signals;
    if (auto problem = signals.claim(SignalCoverage::EndRequestsAndPipe)) return runFailure(*problem);
    if (auto problem = sharedFileProblem(options)) return usageFailure(*problem);
    InputFile keyFile;
    HeadlessKeys keys = HeadlessKeys::none();
    if (!options.keys.empty()) {
        keyFile.reset(options.keys == "-" ? stdin : std::fopen(options.keys.c_str(), "rbe"));
        const int error = errno;
        if (!keyFile && signals.stopSignal() != 0) return 128 + signals.stopSignal();
        if (!keyFile) return runFailure(keysProblem(options, error));
        keys = HeadlessKeys::fromFile(keyFile.get());
    }
    OutputFile dump(options.dumpScreen, OutputFile::Content::Binary);
    HeadlessOutputs outputs;
    addRecordingOutput(options, outputs);
    addExportOutputs(options, font, outputs);
    std::vector<OutputFile*> files;
    if (!options.dumpScreen.empty()) files.push_back(&dump);
    for (const auto& output : outputs) files.push_back(&output->file());
    if (auto problem = openAll(files)) {
        if (signals.stopSignal() != 0) return 128 + signals.stopSignal();
        return openFailure(*problem);
    }

    const bool keysRead = keys.present();
    HeadlessPlatform platform(std::move(keys));
    for (const auto& output : outputs) {
        output->begin();
        platform.addSink(output.get());
    }
    // A signal ends the run between two frames, and so does an output that
    // can no longer be written.
    const auto stopped = [&signals, &outputs]() -> std::optional<int> {
        if (const int signal = signals.stopSignal()) return 128 + signal;
        if (std::any_of(outputs.begin(), outputs.end(), [](const auto& output) { return output->failed(); })) return 1;
        return std::nullopt;
    };
    // Frames nobody sees or answers on the way (no key read, no output that
    // keeps them) are skipped as --from skips them: the last one is the same
    // frame, at a fraction of the cost.
    PlayRange range = playRange(options);
    const bool watched =
        keysRead || std::any_of(outputs.begin(), outputs.end(), [](const auto& output) { return output->takesEveryFrame(); });
    if (!watched && range.toFrame) range.fromFrame = std::max(range.fromFrame, *range.toFrame);
    const PlayOutcome outcome = play(platform, builtinContentRecords(), range, stopped);
    Completion completion;
    if (outcome.exitStatus == 0 && !outcome.fault) {
        completion = completeOutputs(outputs, options.dumpScreen.empty() ? nullptr : &dump, platform.screen().memory(), files);
    } else {
        // A signal ends the run without a word; a write or a read that
        // failed is told, and so is memory that ran out.
        completion.signal = signals.stopSignal();
        for (OutputFile* file : files) {
            if (completion.signal == 0 && file->writeError() != 0)
                completion.problems.push_back(file->problem(std::strerror(file->writeError())));
        }
        for (const auto& output : outputs) {
            if (completion.signal == 0 && output->outOfMemory()) completion.problems.push_back(output->file().problem("out of memory"));
        }
        if (completion.signal == 0 && platform.keysReadError() != 0)
            completion.problems.push_back(keysProblem(options, platform.keysReadError()));
        abandonAll(files);
    }
    if (completion.signal != 0) {
        finishRun(platform, outcome);
        return 128 + completion.signal;
    }
    return finishRun(platform, outcome, completion.problems);
}

}  // namespace leafshow
