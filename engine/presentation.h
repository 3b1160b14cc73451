// Everything the presentation computes: the tables built once at start-up,
// the frame-loop variables, and the operations that run on them. One object
// holds it all, so a test can make a fresh presentation and drive it step by step.
//
// Numbers follow one rule throughout: every stored value is a float, every
// expression is evaluated in long double (a 64-bit significand on x86-64) and
// rounded only when it is stored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "content/content_stream.h"
#include "core/fault.h"
#include "core/machine.h"
#include "engine/sway_sines.h"

namespace leafshow {

inline constexpr int kFrameCells = kScreenColumns * kScreenRows;  // 1000
inline constexpr int kHeightMapRows = 100;
inline constexpr int kHeightMapCells = kHeightMapRows * kScreenColumns;  // 4000
inline constexpr int kRampEntries = 41;
inline constexpr int kPictureLines = 21;
inline constexpr int kScrollerRow = 12;
inline constexpr int kScrollerOffset = kScrollerRow * kScreenColumns * 2;  // 960

// Each ramp value is a whole number 0..255, so a byte pair holds it exactly.
struct RampEntry {
    std::uint8_t glyph = 0;
    std::uint8_t attribute = 0;
};

class Presentation {
public:
    explicit Presentation(TextScreen& screen) : screen_(screen) {}

    // Start-up, after the screen is open: the three content steps, the
    // scroller's limit, the height map and the scroller row's colours.
    std::optional<Fault> startUp(ContentStream& content);

    // One frame's work between taking the deadline and the wait.
    std::optional<Fault> computeFrame();
    // A frame that is not shown: the frame-loop variables move exactly as
    // computeFrame would move them, but nothing is sampled or written.
    void skipFrame();
    // After a run of skipFrame calls: the values the last skipped frame derived.
    void finishSkipping();
    // count frames skipped, then finishSkipping. Each counter stops growing
    // once its step is less than half a float's spacing there, and the
    // scroller stops at its limit; from the frame where none of them moves,
    // every later frame leaves them where they are, so the skip stops there.
    void skipFrames(std::int64_t count);

    // Content steps.
    std::optional<Fault> fillColourRamp(ContentStream& content);
    std::optional<Fault> readPictureLines(ContentStream& content);
    std::optional<Fault> buildScrollText(ContentStream& content);
    // The other start-up steps.
    void buildHeightMap();
    void prepareScrollerRow();

    // Frame steps.
    void sampleWave();
    // The same frame computed the plain way, one sine per cell; the reference
    // that sampleWave must match bit for bit.
    void sampleWaveDirect();
    void overlayPicture();
    void writeFrame();
    std::optional<Fault> advanceScroller();

    // Tables.
    std::array<RampEntry, kRampEntries> ColourRamp{};
    std::array<std::string, kPictureLines> PictureLines{};
    std::string ScrollText;
    std::array<float, kHeightMapCells> HeightMap{};
    std::array<float, kFrameCells> FrameBuffer{};

    // Frame-loop variables, all 0 at start.
    float frameCount = 0;
    float wavePhase = 0;
    float swayPhase = 0;
    float swayAmplitude = 0;
    float waveBase = 0;
    float scrollLimit = 0;
    float scrollPos = 0;
    float frameDeadline = 0;

    const SwaySines& swaySines() const { return swaySines_; }

private:
    void advanceCounters();
    void deriveFrameValues();
    void advanceScrollPos();
    void overlayLines(int firstLine, int lastLine, int firstRowOffset);

    TextScreen& screen_;
    SwaySines swaySines_;
    // This frame's sway offsets, and the frameCount and amplitude they were made for.
    std::array<std::int32_t, kFrameCells> swayOffsets_{};
    std::int64_t swayOffsetsFirst_ = -1;
    float swayOffsetsAmplitude_ = 0;
};

}  // namespace leafshow
