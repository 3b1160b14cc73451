// The picture exports of a headless run: --png (the last frame), --gif (an
// animation) and --y4m (a video), each a sink that is shown every frame.
#include <cstdio>
#include <memory>

#include "app/headless_outputs.h"
#include "render/gif_writer.h"
#include "render/png_writer.h"
#include "render/rasterizer.h"
#include "render/y4m_writer.h"

namespace leafshow {

namespace {

// Exports without --scale: 640x480 pictures with the 8x8 font.
constexpr int kDefaultExportScale = 2;

// Writes the last frame shown when the run is over.
class PngExport final : public HeadlessOutput {
public:
    PngExport(const std::string& name, const Font& font, PictureShape shape)
        : HeadlessOutput(name, OutputFile::Content::Binary), font_(font), shape_(shape) {}

    bool takesEveryFrame() const override { return false; }

private:
    void show(const DisplayMemory& display, std::int64_t) override { last_ = display; }
    std::optional<std::string> complete() override {
        if (!last_) return file_.problem("no frame was shown");
        Rasterizer rasterizer(font_, shape_);
        IndexedImage image;
        rasterizer.draw(*last_, image);
        if (auto problem = writeIndexedPng(file_.get(), image)) return file_.problem(*problem);
        return std::nullopt;
    }

    const Font& font_;
    PictureShape shape_;
    std::optional<DisplayMemory> last_;
};

// A frame's delay is known when the next one comes, so each frame waits for
// it; the last one is shown for one tick.
class GifExport final : public HeadlessOutput {
public:
    GifExport(const std::string& name, const Font& font, PictureShape shape)
        : HeadlessOutput(name, OutputFile::Content::Binary), font_(font), shape_(shape) {}

private:
    void start() override {
        rasterizer_.emplace(font_, shape_);
        animation_.emplace(file_.get(), rasterizer_->size().width, rasterizer_->size().height);
    }

    void show(const DisplayMemory& display, std::int64_t elapsedTicks) override {
        if (!firstTick_) firstTick_ = elapsedTicks;
        if (pending_) addPending(elapsedTicks);
        pending_ = display;
        pendingTick_ = elapsedTicks;
    }
    std::optional<std::string> complete() override {
        if (pending_) addPending(pendingTick_ + 1);
        if (auto problem = animation_->finish()) return file_.problem(*problem);
        return std::nullopt;
    }

    void addPending(std::int64_t nextTick) {
        const std::int64_t delay = gifTimeAtTick(nextTick - *firstTick_) - gifTimeAtTick(pendingTick_ - *firstTick_);
        rasterizer_->draw(*pending_, image_);
        animation_->addFrame(image_, static_cast<int>(std::min<std::int64_t>(delay, 65535)));
    }

    const Font& font_;
    PictureShape shape_;
    std::optional<Rasterizer> rasterizer_;
    std::optional<GifAnimation> animation_;
    IndexedImage image_;
    std::optional<DisplayMemory> pending_;
    std::int64_t pendingTick_ = 0;
    std::optional<std::int64_t> firstTick_;
};

// Video frames keep square pixels; unless --square is given the stream says
// they are 1.2 times taller than wide, so players still show 4:3.
class Y4mExport final : public HeadlessOutput {
public:
    Y4mExport(const std::string& name, const Font& font, PictureShape shape)
        : HeadlessOutput(name, OutputFile::Content::Binary), font_(font), shape_(shape) {}

private:
    void start() override {
        rasterizer_.emplace(font_, PictureShape{shape_.scale, true});
        const PictureSize size = rasterizer_->size();
        video_.emplace(file_.get(), Y4mFormat{size.width, size.height, !shape_.squarePixels, shape_.scale % 2 == 0});
    }

    void show(const DisplayMemory& display, std::int64_t) override {
        rasterizer_->draw(display, image_);
        video_->writeFrame(image_);
    }
    std::optional<std::string> complete() override {
        if (auto problem = video_->finish()) return file_.problem(*problem);
        return std::nullopt;
    }

    const Font& font_;
    PictureShape shape_;
    std::optional<Rasterizer> rasterizer_;
    std::optional<Y4mVideo> video_;
    IndexedImage image_;
};

template <typename Kind>
void addExport(const std::string& name, const Font& font, PictureShape shape, HeadlessOutputs& outputs) {
    if (!name.empty()) outputs.push_back(std::make_unique<Kind>(name, font, shape));
}

}  // namespace

void addExportOutputs(const Options& options, const Font& font, HeadlessOutputs& outputs) {
    const PictureShape shape{options.scale.value_or(kDefaultExportScale), options.square};
    addExport<PngExport>(options.png, font, shape, outputs);
    addExport<GifExport>(options.gif, font, shape, outputs);
    addExport<Y4mExport>(options.y4m, font, shape, outputs);
}

}  // namespace leafshow
