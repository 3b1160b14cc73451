// The emulated machine: display memory nobody looks at but the sinks, a
// keyboard fed from a byte stream (or empty), and a clock that moves to the
// next tick whenever the frame loop waits, so frames come as fast as they
// are computed and each one is exactly the frame shown at its tick.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/machine.h"
#include "core/tick_clock.h"

namespace leafshow {

// Something that takes every shown frame: a recording, an animation, a video.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // display holds the frame; elapsedTicks counts ticks since the run began.
    virtual void frameShown(const DisplayMemory& display, std::int64_t elapsedTicks) = 0;
    // After the last frame: completes the output. A problem (a failed write)
    // comes back as a message naming it.
    virtual std::optional<std::string> finish() { return std::nullopt; }
};

// Where headless keys come from: nothing, a string (tests), or an open file
// read one byte per poll, whose end ends the program as Esc does. A file
// that cannot be read (a folder, a disk that fails) is no end of the keys:
// it ends the run with exit status 1, and readError() tells why.
class HeadlessKeys {
public:
    static constexpr int kEnd = -1;
    // A signal cut the read short: no key this poll, the byte comes next time.
    static constexpr int kInterrupted = -2;

    static HeadlessKeys none() { return HeadlessKeys(); }
    static HeadlessKeys fromBytes(std::string bytes);
    static HeadlessKeys fromFile(std::FILE* file);  // not owned

    // The next byte, kEnd at the end of the input or after a read error, or
    // kInterrupted.
    int next();
    bool present() const { return kind_ != Kind::None; }
    // The errno of the read that failed; 0 while none has.
    int readError() const { return readError_; }

private:
    enum class Kind { None, Bytes, File };
    Kind kind_ = Kind::None;
    std::string bytes_;
    std::size_t position_ = 0;
    std::FILE* file_ = nullptr;
    int readError_ = 0;
};

class HeadlessPlatform : public Platform {
public:
    explicit HeadlessPlatform(HeadlessKeys keys = HeadlessKeys::none(), std::int64_t startTickOfDay = kNoonTick)
        : keys_(std::move(keys)), clock_(startTickOfDay) {}

    void addSink(FrameSink* sink) { sinks_.push_back(sink); }

    std::optional<Fault> openTextScreen() override;
    void closeTextScreen() override {}
    void presentFrame() override;
    float readClock() override { return clock_.reading(); }
    void waitForTick() override { clock_.advance(1); }
    void skipTicks(std::int64_t count) override { clock_.advance(count); }
    PolledKey pollKey() override;
    std::optional<int> awaitKeyAfterFault() override;

    TickClock& clock() { return clock_; }
    // Why the keys could not be read, when that ended the run; 0 otherwise.
    int keysReadError() const { return keys_.readError(); }

private:
    HeadlessKeys keys_;
    TickClock clock_;
    std::vector<FrameSink*> sinks_;
};

}  // namespace leafshow
