// What a headless run writes as it plays: the recording (--record) and the
// picture exports (--png, --gif, --y4m). Each is a sink shown every frame that
// owns its output file. Its finish() writes what follows the last frame and
// leaves the file open: the run finishes every file and puts them in place
// together, once all are complete.
#pragma once

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "platform/headless/headless.h"
#include "platform/posix/output_file.h"
#include "render/psf_font.h"

namespace leafshow {

// Memory that runs out while an output makes its file (a frame's picture,
// its copy for the GIF's encoder, a video frame, a recording's event) is
// that output's failure, as a failed write is: the run ends between two
// frames and says so, and nothing is put in place. Nothing of it reaches the
// frame loop.
class HeadlessOutput : public FrameSink {
public:
    HeadlessOutput(const std::string& name, OutputFile::Content content) : file_(name, content) {}
    OutputFile& file() { return file_; }
    // Once every output's file is open: writes what comes before the frames.
    void begin() {
        guarded([this] { start(); });
    }
    void frameShown(const DisplayMemory& display, std::int64_t elapsedTicks) final {
        if (!failed()) guarded([&] { show(display, elapsedTicks); });
    }
    std::optional<std::string> finish() final {
        std::optional<std::string> problem;
        if (!failed()) guarded([&] { problem = complete(); });
        if (outOfMemory_) return file_.problem("out of memory");
        return problem;
    }
    // Whether it keeps every frame shown (an animation, a video, a
    // recording) or only the last one (a picture of the end).
    virtual bool takesEveryFrame() const { return true; }
    // A write has failed, or memory ran out: the run ends, since nothing
    // more can complete it.
    bool failed() const { return outOfMemory_ || file_.writeError() != 0; }
    bool outOfMemory() const { return outOfMemory_; }

protected:
    virtual void start() {}
    virtual void show(const DisplayMemory& display, std::int64_t elapsedTicks) = 0;
    // Writes what follows the last frame; the problem, naming the file.
    virtual std::optional<std::string> complete() { return std::nullopt; }

    OutputFile file_;

private:
    // Takes nothing more to say so: memory has run out.
    template <typename Step>
    void guarded(const Step& step) noexcept {
        try {
            step();
        } catch (const std::bad_alloc&) {
            outOfMemory_ = true;
        }
    }

    bool outOfMemory_ = false;
};

using HeadlessOutputs = std::vector<std::unique_ptr<HeadlessOutput>>;

// Nothing is opened yet; the run opens every file together.
void addRecordingOutput(const Options& options, HeadlessOutputs& outputs);
// The font must outlive the outputs.
void addExportOutputs(const Options& options, const Font& font, HeadlessOutputs& outputs);

}  // namespace leafshow
