/*
 * Puts the presentation's steps in order. Start-up reads ramp, picture lines and scroll text from
 * one stream, in that order, and stops at the first fault; the limit, height map and scroller row
 * follow. A shown frame is sampled, overlaid and written before the scroller moves, while a
 * skipped one only moves the counters and the scroller.
 */
#include "engine/presentation.h"

#include "engine/numbers.h"

namespace leafshow {

std::optional<Fault> Presentation::readPictureLines(ContentStream& content) {
    for (std::string& line : PictureLines) {
        std::optional<std::string> text = content.readText();
        if (!text) return content.fault();
        line = std::move(*text);
    }
    return std::nullopt;
}

// Joins the remaining text items; the item that is exactly one blank ends the
// text and is its last character.
std::optional<Fault> Presentation::buildScrollText(ContentStream& content) {
    ScrollText.clear();
    for (;;) {
        std::optional<std::string> item = content.readText();
        if (!item) return content.fault();
        ScrollText += *item;
        if (*item == " ") return std::nullopt;
    }
}

std::optional<Fault> Presentation::startUp(ContentStream& content) {
    if (auto fault = fillColourRamp(content)) return fault;
    if (auto fault = readPictureLines(content)) return fault;
    if (auto fault = buildScrollText(content)) return fault;
    // The size is unsigned, so it is converted before the subtraction: a text of 50 characters
    // gives -30, not a huge wrapped number.
    scrollLimit = store(static_cast<Ext>(ScrollText.size()) - 80);
    buildHeightMap();
    prepareScrollerRow();
    return std::nullopt;
}

std::optional<Fault> Presentation::computeFrame() {
    sampleWave();
    overlayPicture();
    writeFrame();
    return advanceScroller();
}

void Presentation::skipFrame() {
    advanceCounters();
    advanceScrollPos();
}

void Presentation::skipFrames(std::int64_t count) {
    for (std::int64_t frame = 0; frame < count; ++frame) {
        const float before[] = {frameCount, wavePhase, swayPhase, scrollPos};
        skipFrame();
        if (before[0] == frameCount && before[1] == wavePhase && before[2] == swayPhase && before[3] == scrollPos) break;
    }
    finishSkipping();
}

void Presentation::finishSkipping() {
    // With no frame counted yet, the derived values keep their starting state.
    if (frameCount > 0) deriveFrameValues();
}

}  // namespace leafshow
