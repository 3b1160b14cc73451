// The machine as the presentation sees it: a 40x25 colour text screen reached
// through its 2000-byte display memory, a key poll that never waits, and a
// clock that reads seconds since midnight and moves only at timer ticks.
//
// Display memory is the whole contract with a backend: the engine writes bytes
// into it, and the backend shows it (diffs it, draws it, records it) when told
// that a frame is complete.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/fault.h"

namespace leafshow {

inline constexpr int kScreenColumns = 40;
inline constexpr int kScreenRows = 25;
inline constexpr int kDisplayBytes = kScreenColumns * kScreenRows * 2;

using DisplayMemory = std::array<std::uint8_t, kDisplayBytes>;

// The text page: row r, column c has its glyph (code page 437) at r*80 + 2c
// and its attribute (bits 0-3 foreground, 4-6 background, 7 blink) after it.
class TextScreen {
public:
    // Stores the low 8 bits of value at offset (0..1999).
    void writeDisplayByte(int offset, int value) { memory_[static_cast<unsigned>(offset)] = static_cast<std::uint8_t>(value); }
    // The same as writeDisplayByte for count bytes in a row, in one go.
    void writeDisplayBytes(int offset, const std::uint8_t* bytes, std::size_t count) {
        std::memcpy(&memory_[static_cast<unsigned>(offset)], bytes, count);
    }
    // Every cell a blank with attribute 7, as a freshly set text mode leaves it.
    void clear() {
        for (int i = 0; i < kDisplayBytes; i += 2) {
            memory_[i] = ' ';
            memory_[i + 1] = 7;
        }
    }
    const DisplayMemory& memory() const { return memory_; }

private:
    DisplayMemory memory_{};
};

// What one key poll returned: nothing, one character (Esc is 27), or an
// extended key (0 then the scan code). endOfInput marks redirected input that
// has run dry; stopStatus asks the program to end with that exit status (a
// terminating signal, a closed window reports 0).
struct PolledKey {
    std::uint8_t length = 0;
    std::uint8_t bytes[2] = {0, 0};
    bool endOfInput = false;
    std::optional<int> stopStatus;

    static PolledKey none() { return {}; }
    static PolledKey character(std::uint8_t c) { return {1, {c, 0}, false, std::nullopt}; }
    static PolledKey extended(std::uint8_t scan) { return {2, {0, scan}, false, std::nullopt}; }
    static PolledKey inputEnded() { return {0, {0, 0}, true, std::nullopt}; }
    static PolledKey stop(int status) { return {0, {0, 0}, false, status}; }

    bool isEsc() const { return length == 1 && bytes[0] == 27; }
};

class Platform {
public:
    virtual ~Platform() = default;

    // Sets up a 40x25 colour text screen, every cell cleared, cursor hidden.
    // On a machine that cannot show one, returns the "Illegal function call" fault.
    virtual std::optional<Fault> openTextScreen() = 0;
    // Puts the machine back as it was found. Safe to call more than once.
    virtual void closeTextScreen() = 0;

    TextScreen& screen() { return screen_; }
    void writeDisplayByte(int offset, int value) { screen_.writeDisplayByte(offset, value); }

    // Display memory holds a finished frame: show it now.
    virtual void presentFrame() {}

    // Seconds since midnight, changing only at timer ticks (by 0.05 or 0.06 s).
    virtual float readClock() = 0;
    // Blocks until the clock may have moved on (the next tick), or returns
    // early when something needs the frame loop's attention. Never required
    // for correctness: a caller that spins on readClock gets the same frames.
    virtual void waitForTick() = 0;
    // Tells an emulated clock that count frames were skipped, one tick each.
    // Real clocks ignore it.
    virtual void skipTicks(std::int64_t /*count*/) {}

    // Never waits.
    virtual PolledKey pollKey() = 0;
    // After a fault report: drop keys typed so far, then wait for one new key.
    // Returns an exit status when something other than a key ended the wait
    // (a terminating signal: 128 + its number).
    virtual std::optional<int> awaitKeyAfterFault() = 0;

protected:
    TextScreen screen_;
};

}  // namespace leafshow
