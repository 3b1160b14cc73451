// The machine a page gives the show: display memory the page draws after
// each frame, a keyboard buffer the page's key events fill, and the clock of
// the other hosts driven by the page's monotonic time. The page cannot block,
// so it steps the player (engine/frame_loop.h) from its event loop and is
// never asked to wait.
#pragma once

#include <cstdint>

#include "core/keyboard_buffer.h"
#include "core/machine.h"
#include "platform/web/page_clock.h"

namespace leafshow {

// The page's monotonic milliseconds (performance.now()).
using MillisSource = double (*)();

class PagePlatform : public Platform {
public:
    // The time of day is secondsOfDay when now() reads what it reads at construction.
    PagePlatform(MillisSource now, double secondsOfDay);

    std::optional<Fault> openTextScreen() override;
    void closeTextScreen() override { open_ = false; }
    void presentFrame() override { ++framesPresented_; }
    float readClock() override { return clock_.readingAt(now_()); }
    void waitForTick() override {}
    PolledKey pollKey() override;
    // The page offers to play again instead; nothing waits for a key.
    std::optional<int> awaitKeyAfterFault() override { return std::nullopt; }

    // Puts a key in the buffer; false when it is full and the key is lost.
    bool typeKey(const PolledKey& key);
    double millisUntilNextTick() const { return clock_.millisUntilNextTick(now_()); }
    // When the next tick begins, on the page's monotonic clock.
    double nextTickAtMillis() const { return clock_.nextTickAtMillis(now_()); }

    bool screenOpen() const { return open_; }
    std::int64_t framesPresented() const { return framesPresented_; }
    // True when the key the show took last was Esc.
    bool tookEsc() const { return tookEsc_; }

private:
    MillisSource now_;
    PageClock clock_;
    KeyboardBuffer keys_;
    bool open_ = false;
    bool tookEsc_ = false;
    std::int64_t framesPresented_ = 0;
};

}  // namespace leafshow
