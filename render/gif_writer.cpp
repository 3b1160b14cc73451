#include "render/gif_writer.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <exception>
#include <initializer_list>
#include <mutex>
#include <new>
#include <numeric>
#include <system_error>
#include <thread>

#include "core/tick_clock.h"
#include "render/gif_lzw.h"

namespace leafshow {

std::int64_t gifTimeAtTick(std::int64_t elapsedTicks) {
    // ticks * 65,536 / 1,193,182 seconds, in hundredths, rounded half up.
    const std::int64_t numerator = elapsedTicks * kTimerCountsPerTick * 100;
    return (2 * numerator + kTimerHz) / (2 * kTimerHz);
}

namespace {

constexpr int kMaxSide = 65535;
constexpr int kColours = 16;
constexpr int kMaxPixelGroup = 8;
constexpr int kMaxWorkers = 4;
// Frames given to the workers and not yet written, a worker.
constexpr std::size_t kPendingPerWorker = 2;
// Pixels unchanged in a stretch of the row this many pixel groups wide (two
// 8-pixel cells at scale 1) are written in their own colours when any pixel
// of the stretch changed: the strings of the cells' glyphs then recur across
// the picture, where a mix of the old and the new glyph would not. The rest
// are transparent.
constexpr int kStretchGroups = 16;
// The four passes of an interlaced image: first row and step.
constexpr int kInterlacePasses[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

// (A loop rather than vector::insert, which g++ 12 at -O3 warns about wrongly.)
void putBytes(std::vector<std::uint8_t>& bytes, std::initializer_list<std::uint8_t> values) {
    for (std::uint8_t value : values) bytes.push_back(value);
}

void putWord(std::vector<std::uint8_t>& bytes, int value) {
    putBytes(bytes, {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)});
}

// Across the picture pixels come in runs of a common length (the scale it
// was drawn at); at most kMaxPixelGroup.
int pixelGroup(const IndexedImage& image) {
    int group = image.width;
    for (int y = 0; y < image.height && group > 1; ++y) {
        const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
        for (int x = 1; x < image.width; ++x) {
            if (row[x] != row[x - 1]) group = std::gcd(group, x);
        }
    }
    return std::clamp(group, 1, kMaxPixelGroup);
}

struct Rectangle {
    int left = 0, top = 0, width = 0, height = 0;
};

// The smallest rectangle holding every pixel that differs; a 1x1 one at the
// top left when nothing does, since every frame needs an image.
Rectangle changedRectangle(const std::uint8_t* before, const IndexedImage& after) {
    const int width = after.width;
    if (!before) return {0, 0, width, after.height};
    int left = width, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < after.height; ++y) {
        const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        const std::uint8_t* was = before + start;
        const std::uint8_t* is = after.pixels.data() + start;
        int first = 0;
        while (first < width && was[first] == is[first]) ++first;
        if (first == width) continue;
        int last = width - 1;
        while (was[last] == is[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0) top = y;
        bottom = y;
    }
    if (bottom < 0) return {0, 0, 1, 1};
    return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

// One frame at a time: what changed, how each pixel may be written, the
// codes, and the frame's blocks as they go in the file. Each worker has one.
class GifFrameEncoder {
public:
    // The blocks of the frame that turns before (null for the first frame)
    // into after, replacing bytes.
    void encode(const std::uint8_t* before, const IndexedImage& after, int delayHundredths, std::vector<std::uint8_t>& bytes);

private:
    void planRow(const std::uint8_t* before, const IndexedImage& after, const Rectangle& changed, int y, int transparent, int group);

    // The frame's pixels in the order the image stores them, each with the
    // other index it may take (kGifLzwNoAlternative for none).
    std::vector<std::uint8_t> preferred_;
    std::vector<std::int8_t> alternative_;
    std::vector<std::uint8_t> codes_;
    GifLzwEncoder lzw_;
};

void GifFrameEncoder::encode(const std::uint8_t* before, const IndexedImage& after, int delayHundredths, std::vector<std::uint8_t>& bytes) {
    const Rectangle changed = changedRectangle(before, after);
    bool used[kColours] = {};
    for (int y = changed.top; y < changed.top + changed.height; ++y) {
        const std::uint8_t* row = after.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(after.width) +
                                  static_cast<std::size_t>(changed.left);
        for (int x = 0; x < changed.width; ++x) used[row[x] & (kColours - 1)] = true;
    }
    // Any colour the rectangle does not show can stand for "as before".
    int transparent = -1;
    if (before) transparent = static_cast<int>(std::find(std::begin(used), std::end(used), false) - std::begin(used));
    if (transparent == kColours) transparent = -1;

    const int group = pixelGroup(after);
    preferred_.clear();
    alternative_.clear();
    for (const auto& pass : kInterlacePasses) {
        for (int row = pass[0]; row < changed.height; row += pass[1])
            planRow(before, after, changed, changed.top + row, transparent, group);
    }
    codes_.clear();
    lzw_.encode({.preferred = preferred_.data(),
                 .alternative = alternative_.data(),
                 .count = preferred_.size(),
                 .rowWidth = changed.width,
                 .left = changed.left,
                 .pixelGroup = group},
                codes_);

    bytes.clear();
    // Graphic control: frames build on one another (disposal 1, "leave in place").
    const std::uint8_t hasTransparency = transparent >= 0 ? 1 : 0;
    putBytes(bytes, {0x21, 0xF9, 4, static_cast<std::uint8_t>(1 << 2 | hasTransparency)});
    putWord(bytes, delayHundredths);
    putBytes(bytes, {static_cast<std::uint8_t>(std::max(transparent, 0)), 0});
    // Image descriptor: no local palette, interlaced.
    bytes.push_back(0x2C);
    putWord(bytes, changed.left);
    putWord(bytes, changed.top);
    putWord(bytes, changed.width);
    putWord(bytes, changed.height);
    putBytes(bytes, {0x40, kGifLzwMinimumCodeSize});
    for (std::size_t at = 0; at < codes_.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, codes_.size() - at);
        bytes.push_back(static_cast<std::uint8_t>(length));
        bytes.insert(bytes.end(), codes_.begin() + static_cast<std::ptrdiff_t>(at),
                     codes_.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    bytes.push_back(0);
}

// Appends row y of the changed rectangle to the pixels to encode: a changed
// pixel is its colour; an unchanged one prefers its colour in a stretch that
// changed (and in a gap of one stretch between two), else transparency, and
// may take the other.
void GifFrameEncoder::planRow(const std::uint8_t* before, const IndexedImage& after, const Rectangle& changed, int y, int transparent,
                              int group) {
    const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(after.width) + static_cast<std::size_t>(changed.left);
    const std::uint8_t* is = after.pixels.data() + start;
    const std::size_t at = preferred_.size();
    preferred_.resize(at + static_cast<std::size_t>(changed.width));
    alternative_.resize(at + static_cast<std::size_t>(changed.width), kGifLzwNoAlternative);
    std::uint8_t* preferred = preferred_.data() + at;
    std::int8_t* alternative = alternative_.data() + at;
    for (int x = 0; x < changed.width; ++x) preferred[x] = is[x] & (kColours - 1);
    if (transparent < 0) return;

    const std::uint8_t* was = before + start;
    const int stretch = kStretchGroups * group;
    // Stretch by stretch: the unchanged pixels of one without a change become transparent.
    for (int x = 0; x < changed.width;) {
        const int end = std::min(changed.width, ((changed.left + x) / stretch + 1) * stretch - changed.left);
        const bool anyChanged = std::mismatch(is + x, is + end, was + x).first != is + end;
        for (int i = x; i < end; ++i) {
            if (is[i] != was[i]) continue;
            alternative[i] = static_cast<std::int8_t>(anyChanged ? transparent : preferred[i]);
            if (!anyChanged) preferred[i] = static_cast<std::uint8_t>(transparent);
        }
        x = end;
    }
    // A transparent gap of at most one stretch between coloured pixels takes the colours.
    for (int x = 0; x < changed.width;) {
        if (preferred[x] != transparent) {
            ++x;
            continue;
        }
        int end = x;
        while (end < changed.width && preferred[end] == transparent) ++end;
        if (x > 0 && end < changed.width && end - x <= stretch) {
            for (int i = x; i < end; ++i) {
                preferred[i] = static_cast<std::uint8_t>(alternative[i]);
                alternative[i] = static_cast<std::int8_t>(transparent);
            }
        }
        x = end;
    }
}

// A frame handed to the workers, kept in order until it is written.
struct GifJob {
    std::shared_ptr<const IndexedImage> before, after;
    int delayHundredths = 0;
    bool taken = false, done = false, failed = false;
    std::vector<std::uint8_t> bytes;
};

struct GifAnimation::Workers {
    std::mutex mutex;
    std::condition_variable changed;  // a job came, a job is done, or stop
    std::deque<std::shared_ptr<GifJob>> jobs;
    bool stopping = false;
    std::vector<std::unique_ptr<GifFrameEncoder>> encoders;  // one a thread
    std::vector<std::thread> threads;

    void work(GifFrameEncoder& encoder);
    void stop();
};

// Takes the oldest job nobody has, until stop. Signals go to the thread
// that started the workers: these block them all.
void GifAnimation::Workers::work(GifFrameEncoder& encoder) {
    std::unique_lock lock(mutex);
    while (!stopping) {
        const auto waiting = std::find_if(jobs.begin(), jobs.end(), [](const auto& job) { return !job->taken; });
        if (waiting == jobs.end()) {
            changed.wait(lock);
            continue;
        }
        const std::shared_ptr<GifJob> job = *waiting;
        job->taken = true;
        lock.unlock();
        std::vector<std::uint8_t> bytes;
        bool failed = false;
        try {
            encoder.encode(job->before ? job->before->pixels.data() : nullptr, *job->after, job->delayHundredths, bytes);
        } catch (const std::exception&) {  // out of memory, thrown again on the caller's thread
            failed = true;
        }
        lock.lock();
        job->bytes = std::move(bytes);
        job->failed = failed;
        job->done = true;
        changed.notify_all();
    }
}

void GifAnimation::Workers::stop() {
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    for (auto& thread : threads) thread.join();
    threads.clear();
}

int GifAnimation::defaultWorkers() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return cores > 1 ? std::min(cores, kMaxWorkers) : 0;
}

GifAnimation::GifAnimation(std::FILE* file, int width, int height, int workers) : file_(file), width_(width), height_(height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        problem_ = "a GIF is 1 to 65535 pixels a side";
        return;
    }
    bytes_.clear();
    putBytes(bytes_, {'G', 'I', 'F', '8', '9', 'a'});
    putWord(bytes_, width);
    putWord(bytes_, height);
    // A global palette of 16 colours (size field 3), 4 bits a primary.
    putBytes(bytes_, {0xB3, 0, 0});
    for (int colour = 0; colour < kColours; ++colour) {
        const auto rgb = cgaRgb(colour);
        putBytes(bytes_, {rgb[0], rgb[1], rgb[2]});
    }
    // The application extension that browsers read as "repeat for ever".
    putBytes(bytes_, {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
    write(bytes_);

    if (workers > 0) {
        workers_ = std::make_unique<Workers>();
        for (int i = 0; i < workers; ++i) workers_->encoders.push_back(std::make_unique<GifFrameEncoder>());
        workers_->threads.reserve(workers_->encoders.size());
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        try {
            for (auto& encoder : workers_->encoders) workers_->threads.emplace_back([this, &encoder] { workers_->work(*encoder); });
        } catch (const std::exception&) {
            // A thread the system would not start (system_error: no memory
            // for its stack, or a limit on threads): fewer threads than
            // asked, or none, and frames are then encoded here. The file is
            // the same.
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (workers_->threads.empty()) workers_.reset();
    }
    if (!workers_) encoder_ = std::make_unique<GifFrameEncoder>();
}

GifAnimation::~GifAnimation() {
    if (workers_) workers_->stop();
}

void GifAnimation::addFrame(const IndexedImage& image, int delayHundredths) {
    if (!problem_ && finished_) problem_ = "GIF: a frame after the end";
    if (!problem_ && (image.width != width_ || image.height != height_)) problem_ = "GIF: frames of different sizes";
    if (problem_) return;
    auto after = std::make_shared<const IndexedImage>(image);
    const int delay = std::clamp(delayHundredths, 0, 65535);
    if (!workers_) {
        encoder_->encode(previous_ ? previous_->pixels.data() : nullptr, image, delay, bytes_);
        write(bytes_);
    } else {
        auto job = std::make_shared<GifJob>();
        job->before = previous_;
        job->after = after;
        job->delayHundredths = delay;
        {
            const std::lock_guard lock(workers_->mutex);
            workers_->jobs.push_back(std::move(job));
        }
        workers_->changed.notify_all();
        writeEncoded(kPendingPerWorker * workers_->threads.size());
    }
    previous_ = std::move(after);
}

// Writes the frames the workers are done with, in order, waiting for them
// while more than framesLeftPending are not written.
void GifAnimation::writeEncoded(std::size_t framesLeftPending) {
    std::unique_lock lock(workers_->mutex);
    auto& jobs = workers_->jobs;
    while (!jobs.empty() && (jobs.front()->done || jobs.size() > framesLeftPending)) {
        if (!jobs.front()->done) {
            workers_->changed.wait(lock);
            continue;
        }
        const std::shared_ptr<GifJob> job = jobs.front();
        jobs.pop_front();
        lock.unlock();
        if (job->failed) throw std::bad_alloc();
        write(job->bytes);
        lock.lock();
    }
}

void GifAnimation::write(const std::vector<std::uint8_t>& bytes) {
    if (problem_) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) problem_ = std::strerror(errno);
}

std::optional<std::string> GifAnimation::finish() {
    if (!finished_) {
        finished_ = true;
        if (workers_) {
            writeEncoded(0);
            workers_->stop();
        }
        write({0x3B});
        if (!problem_ && std::fflush(file_) != 0) problem_ = std::strerror(errno);
    }
    return problem_;
}

}  // namespace leafshow
