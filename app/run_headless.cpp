#include <cstdio>
#include <memory>

#include "app/runners.h"
#include "content/content_stream.h"
#include "platform/headless/headless.h"

namespace leafshow {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file && file != stdin && file != stdout) std::fclose(file);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openFile(const std::string& name, bool forWriting) {
    if (name == "-") return File(forWriting ? stdout : stdin);
    return File(std::fopen(name.c_str(), forWriting ? "wb" : "rb"));
}

// Writes the display memory; false (with the reason on stderr) when it could not.
bool dumpScreen(std::FILE* file, const std::string& name, const DisplayMemory& memory) {
    const bool written = std::fwrite(memory.data(), 1, memory.size(), file) == memory.size();
    if (written && std::fflush(file) == 0) return true;
    std::fprintf(stderr, "leafshow: could not write the screen dump to '%s'\n", name.c_str());
    return false;
}

}  // namespace

int runHeadless(const Options& options) {
    File dump;
    if (!options.dumpScreen.empty()) {
        dump = openFile(options.dumpScreen, true);
        if (!dump) return usageFailure("cannot write the screen dump file '" + options.dumpScreen + "'");
    }
    File keyFile;
    HeadlessKeys keys = HeadlessKeys::none();
    if (!options.keys.empty()) {
        keyFile = openFile(options.keys, false);
        if (!keyFile) return usageFailure("cannot read the keys file '" + options.keys + "'");
        keys = HeadlessKeys::fromFile(keyFile.get());
    }
    FrameSinks sinks;
    if (auto problem = addRecordingSink(options, sinks)) return usageFailure(*problem);
    if (auto problem = addExportSinks(options, sinks)) return usageFailure(*problem);
    HeadlessPlatform platform(std::move(keys));
    for (const auto& sink : sinks) platform.addSink(sink.get());
    const PlayOutcome outcome = play(platform, builtinContentRecords(), playRange(options));
    int status = finishPlay(platform, outcome);
    for (const auto& sink : sinks) {
        if (auto problem = sink->finish()) {
            std::fprintf(stderr, "leafshow: %s\n", problem->c_str());
            if (status == 0) status = 1;
        }
    }
    if (dump && !dumpScreen(dump.get(), options.dumpScreen, platform.screen().memory()) && status == 0) status = 1;
    return status;
}

}  // namespace leafshow
