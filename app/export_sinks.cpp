// The picture exports of a headless run: --png (the last frame), --gif (an
// animation) and --y4m (a video), each a sink that is shown every frame.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/picture_options.h"
#include "app/runners.h"
#include "render/gif_writer.h"
#include "render/png_writer.h"
#include "render/rasterizer.h"
#include "render/y4m_writer.h"

namespace leafshow {

namespace {

// An output file; "-" is standard output, which is flushed but never closed.
class OutputFile {
public:
    explicit OutputFile(const std::string& name)
        : name_(name), file_(name == "-" ? stdout : std::fopen(name.c_str(), "wb")), openError_(file_ ? 0 : errno) {}
    ~OutputFile() { close(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* get() const { return file_; }
    // Why the file could not be opened.
    std::string openProblem() const { return "cannot write '" + name_ + "': " + std::strerror(openError_); }
    // Flushes and closes; a problem names the file.
    std::optional<std::string> close() {
        if (!file_) return std::nullopt;
        const bool failed = file_ == stdout ? std::fflush(file_) != 0 || std::ferror(file_) : std::fclose(file_) != 0;
        file_ = nullptr;
        if (failed) return problem(std::strerror(errno));
        return std::nullopt;
    }
    std::string problem(const std::string& what) const { return "could not write '" + name_ + "': " + what; }
    // Closes and removes a file that will not be written after all.
    void discard() {
        if (file_ && file_ != stdout) {
            std::fclose(file_);
            std::remove(name_.c_str());
        }
        file_ = nullptr;
    }

private:
    std::string name_;
    std::FILE* file_;
    int openError_;
};

using SharedFont = std::shared_ptr<const Font>;

// An export writes one file, opened before anything runs.
class Export : public FrameSink {
public:
    explicit Export(const std::string& name) : file_(name) {}
    OutputFile& file() { return file_; }
    // Once every export's file is open: writes what comes before the frames.
    virtual void begin() {}
    // Gives up before anything ran: the file is closed and removed.
    void discard() { file_.discard(); }

protected:
    OutputFile file_;
};

// Writes the last frame shown when the run is over.
class PngExport final : public Export {
public:
    PngExport(const std::string& name, SharedFont font, PictureShape shape) : Export(name), font_(std::move(font)), shape_(shape) {}

    void frameShown(const DisplayMemory& display, std::int64_t) override { last_ = display; }
    std::optional<std::string> finish() override {
        if (!last_) return file_.problem("no frame was shown");
        Rasterizer rasterizer(*font_, shape_);
        IndexedImage image;
        rasterizer.draw(*last_, image);
        if (auto problem = writeIndexedPng(file_.get(), image)) return file_.problem(*problem);
        return file_.close();
    }

private:
    SharedFont font_;
    PictureShape shape_;
    std::optional<DisplayMemory> last_;
};

// A frame's delay is known when the next one comes, so each frame waits for
// it; the last one is shown for one tick.
class GifExport final : public Export {
public:
    GifExport(const std::string& name, SharedFont font, PictureShape shape)
        : Export(name), font_(std::move(font)), rasterizer_(*font_, shape) {}

    void begin() override { animation_.emplace(file_.get(), rasterizer_.size().width, rasterizer_.size().height); }

    void frameShown(const DisplayMemory& display, std::int64_t elapsedTicks) override {
        if (!firstTick_) firstTick_ = elapsedTicks;
        if (pending_) addPending(elapsedTicks);
        pending_ = display;
        pendingTick_ = elapsedTicks;
    }
    std::optional<std::string> finish() override {
        if (pending_) addPending(pendingTick_ + 1);
        if (auto problem = animation_->finish()) return file_.problem(*problem);
        return file_.close();
    }

private:
    void addPending(std::int64_t nextTick) {
        const std::int64_t delay = gifTimeAtTick(nextTick - *firstTick_) - gifTimeAtTick(pendingTick_ - *firstTick_);
        rasterizer_.draw(*pending_, image_);
        animation_->addFrame(image_, static_cast<int>(std::min<std::int64_t>(delay, 65535)));
    }

    SharedFont font_;
    Rasterizer rasterizer_;
    std::optional<GifAnimation> animation_;
    IndexedImage image_;
    std::optional<DisplayMemory> pending_;
    std::int64_t pendingTick_ = 0;
    std::optional<std::int64_t> firstTick_;
};

// Video frames keep square pixels; unless --square is given the stream says
// they are 1.2 times taller than wide, so players still show 4:3.
class Y4mExport final : public Export {
public:
    Y4mExport(const std::string& name, SharedFont font, PictureShape shape)
        : Export(name), font_(std::move(font)), rasterizer_(*font_, {shape.scale, true}), shape_(shape) {
        // Before anything is written to it, as the C library requires.
        if (file_.get() == stdout) std::setvbuf(stdout, nullptr, _IOFBF, 1 << 20);
    }

    void begin() override {
        const PictureSize size = rasterizer_.size();
        video_.emplace(file_.get(), Y4mFormat{size.width, size.height, !shape_.squarePixels, shape_.scale % 2 == 0});
    }

    void frameShown(const DisplayMemory& display, std::int64_t) override {
        rasterizer_.draw(display, image_);
        video_->writeFrame(image_);
    }
    std::optional<std::string> finish() override {
        if (auto problem = video_->finish()) return file_.problem(*problem);
        return file_.close();
    }

private:
    SharedFont font_;
    Rasterizer rasterizer_;
    PictureShape shape_;
    std::optional<Y4mVideo> video_;
    IndexedImage image_;
};

using Exports = std::vector<std::unique_ptr<Export>>;

template <typename Kind>
void addExport(const std::string& name, const SharedFont& font, PictureShape shape, Exports& exports) {
    if (!name.empty()) exports.push_back(std::make_unique<Kind>(name, font, shape));
}

}  // namespace

// Every file is opened before any runs; if one cannot be, those already
// created are removed again, so a bad command line leaves nothing behind.
std::optional<std::string> addExportSinks(const Options& options, FrameSinks& sinks) {
    if (!wantsExports(options)) return std::nullopt;
    FontOrProblem font = pictureFont(options);
    if (auto* problem = std::get_if<std::string>(&font)) return *problem;
    const auto shared = std::make_shared<const Font>(std::get<Font>(std::move(font)));
    const PictureShape shape = exportShape(options);
    Exports exports;
    addExport<PngExport>(options.png, shared, shape, exports);
    addExport<GifExport>(options.gif, shared, shape, exports);
    addExport<Y4mExport>(options.y4m, shared, shape, exports);
    for (const auto& failed : exports) {
        if (failed->file().get()) continue;
        for (const auto& created : exports) created->discard();
        return failed->file().openProblem();
    }
    for (auto& added : exports) {
        added->begin();
        sinks.push_back(std::move(added));
    }
    return std::nullopt;
}

}  // namespace leafshow
