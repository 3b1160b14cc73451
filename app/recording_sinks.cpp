// --record with --headless: the terminal rendering of each frame, at its tick
// time, as an asciicast v2 file.
#include <cstdio>

#include "app/headless_outputs.h"
#include "app/runners.h"
#include "core/tick_clock.h"
#include "platform/ansi/asciicast.h"
#include "platform/ansi/terminal_renderer.h"

namespace leafshow {

namespace {

// Set-up and restore as the terminal backend sends them, so a recording
// plays like a real run and leaves the player's terminal as it found it.
constexpr const char* kEnterSequence = kTerminalEnterSequence;
constexpr const char* kRestoreSequence = kTerminalRestoreSequence;

// Times count from the first frame shown, on a terminal exactly the screen's size.
class AsciicastOutput final : public HeadlessOutput {
public:
    AsciicastOutput(const std::string& name, TerminalColours colours, bool narrow)
        : HeadlessOutput(name, OutputFile::Content::Text), renderer_(colours, narrow ? CellWidth::One : CellWidth::Two) {}

private:
    void start() override {
        renderer_.resize(renderer_.columnsShown(), renderer_.rowsShown());
        put(asciicastHeader(renderer_.columnsShown(), renderer_.rowsShown(), 0, "xterm-256color"));
    }

    void show(const DisplayMemory& display, std::int64_t elapsedTicks) override {
        if (!firstTick_) {
            firstTick_ = elapsedTicks;
            bytes_ = kEnterSequence;
        }
        lastTick_ = elapsedTicks;
        renderer_.render(display, bytes_);
        if (!bytes_.empty()) put(asciicastEvent(secondsAt(elapsedTicks), 'o', bytes_));
        bytes_.clear();
    }

    std::optional<std::string> complete() override {
        if (firstTick_) put(asciicastEvent(secondsAt(lastTick_ + 1), 'o', kRestoreSequence));
        return std::nullopt;
    }

    double secondsAt(std::int64_t tick) const {
        return static_cast<double>((tick - *firstTick_) * kTimerCountsPerTick) / static_cast<double>(kTimerHz);
    }

    // A failed write is the file's to report.
    void put(const std::string& line) { std::fwrite(line.data(), 1, line.size(), file_.get()); }

    TerminalRenderer renderer_;
    std::optional<std::int64_t> firstTick_;
    std::int64_t lastTick_ = 0;
    std::string bytes_;
};

}  // namespace

void addRecordingOutput(const Options& options, HeadlessOutputs& outputs) {
    if (options.record.empty()) return;
    const TerminalColours colours = options.colours ? terminalColours(*options.colours) : TerminalColours::TrueColour;
    outputs.push_back(std::make_unique<AsciicastOutput>(options.record, colours, options.narrow));
}

}  // namespace leafshow
