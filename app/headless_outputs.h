// What a headless run writes as it plays: the recording (--record) and the
// picture exports (--png, --gif, --y4m). Each is a sink shown every frame that
// owns its output file. Its finish() writes what follows the last frame and
// leaves the file open: the run finishes every file and puts them in place
// together, once all are complete.
#pragma once

#include <memory>
#include <vector>

#include "app/options.h"
#include "app/output_file.h"
#include "platform/headless/headless.h"
#include "render/psf_font.h"

namespace leafshow {

class HeadlessOutput : public FrameSink {
public:
    HeadlessOutput(const std::string& name, OutputFile::Content content) : file_(name, content) {}
    OutputFile& file() { return file_; }
    // Once every output's file is open: writes what comes before the frames.
    virtual void begin() {}
    // Whether it keeps every frame shown (an animation, a video, a
    // recording) or only the last one (a picture of the end).
    virtual bool takesEveryFrame() const { return true; }
    // A write has failed: the run ends, since nothing more can complete it.
    bool failed() const { return file_.writeError() != 0; }

protected:
    OutputFile file_;
};

using HeadlessOutputs = std::vector<std::unique_ptr<HeadlessOutput>>;

// Nothing is opened yet; the run opens every file together.
void addRecordingOutput(const Options& options, HeadlessOutputs& outputs);
// The font must outlive the outputs.
void addExportOutputs(const Options& options, const Font& font, HeadlessOutputs& outputs);

}  // namespace leafshow
