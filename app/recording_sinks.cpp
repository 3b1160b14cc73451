#include "app/runners.h"
#include "platform/ansi/asciicast.h"
#include "platform/ansi/terminal_renderer.h"
#include "core/tick_clock.h"

namespace leafshow {

namespace {

// Set-up and restore as the terminal backend sends them, so a recording
// plays like a real run and leaves the player's terminal as it found it.
constexpr const char* kEnterSequence = kTerminalEnterSequence;
constexpr const char* kRestoreSequence = kTerminalRestoreSequence;

// The terminal rendering of each headless frame at its tick time, counted
// from the first frame shown, on a terminal exactly the screen's size.
class AsciicastSink final : public FrameSink {
public:
    AsciicastSink(TerminalColours colours, bool narrow) : renderer_(colours, narrow ? CellWidth::One : CellWidth::Two) {}

    bool open(const std::string& path) {
        if (!writer_.open(path)) return false;
        renderer_.resize(renderer_.columnsShown(), renderer_.rowsShown());
        writer_.header(renderer_.columnsShown(), renderer_.rowsShown(), 0, "xterm-256color");
        return true;
    }

    void frameShown(const DisplayMemory& display, std::int64_t elapsedTicks) override {
        if (!firstTick_) {
            firstTick_ = elapsedTicks;
            bytes_ = kEnterSequence;
        }
        lastTick_ = elapsedTicks;
        renderer_.render(display, bytes_);
        writer_.output(secondsAt(elapsedTicks), bytes_);
        bytes_.clear();
    }

    std::optional<std::string> finish() override {
        if (firstTick_) writer_.output(secondsAt(lastTick_ + 1), kRestoreSequence);
        return writer_.close();
    }

private:
    double secondsAt(std::int64_t tick) const {
        return static_cast<double>((tick - *firstTick_) * kTimerCountsPerTick) / static_cast<double>(kTimerHz);
    }

    TerminalRenderer renderer_;
    AsciicastWriter writer_;
    std::optional<std::int64_t> firstTick_;
    std::int64_t lastTick_ = 0;
    std::string bytes_;
};

}  // namespace

TerminalColours terminalColours(ColourMode mode) {
    switch (mode) {
    case ColourMode::Ansi16: return TerminalColours::Ansi16;
    case ColourMode::Palette256: return TerminalColours::Palette256;
    case ColourMode::TrueColour: break;
    }
    return TerminalColours::TrueColour;
}

std::optional<std::string> addRecordingSink(const Options& options, FrameSinks& sinks) {
    if (options.record.empty()) {
        if (options.narrow) return std::string("--narrow works only with --record when --headless");
        if (options.wide) return std::string("--wide works only with --record when --headless");
        if (options.colours) return std::string("--colors works only with --record when --headless");
        return std::nullopt;
    }
    auto sink = std::make_unique<AsciicastSink>(options.colours ? terminalColours(*options.colours) : TerminalColours::TrueColour, options.narrow);
    if (!sink->open(options.record)) return "cannot write the recording file '" + options.record + "'";
    sinks.push_back(std::move(sink));
    return std::nullopt;
}

}  // namespace leafshow
