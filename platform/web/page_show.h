// The show as a page plays it: the player stepped from the page's event loop
// on the page's machine. Its display memory is drawn by the page's picture
// (platform/web/page_picture.h), which outlives a show, so a show started
// somewhere else in the message (a seek) redraws only what differs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/frame_loop.h"
#include "platform/web/page_platform.h"

namespace leafshow {

// How the show stands, as the page shows it.
enum class PageShowState {
    Playing,
    EndedByEsc,        // Esc was taken: the screen the program leaves is black
    EndedAtLastFrame,  // after the last frame asked for, which stays shown
    Faulted,           // a fault stopped it: faultText() says what
};

// What the page does after advance().
struct PageAdvance {
    bool frameShown = false;  // display memory holds a new frame: draw it
    bool dueNow = false;      // the next frame is late: advance again at once
    double waitMillis = 0;    // else: advance again after this long (the next tick)
    double dueAtMillis = 0;   // ... which is when the page's clock reads this
};

class PageShow {
public:
    PageShow(MillisSource now, double secondsOfDay, PlayRange range);
    PageShow(const PageShow&) = delete;
    PageShow& operator=(const PageShow&) = delete;

    // Plays what the clock allows now, computing one frame at most, so the
    // page's event loop keeps running even when frames are late. The first
    // call starts the show, skipping the frames before the range.
    PageAdvance advance();

    // A key typed while the show plays goes to the keyboard buffer, and is
    // lost when 15 keys wait, but for Esc (see KeyboardBuffer).
    void typeKey(const PolledKey& key);

    PageShowState state() const { return state_; }
    std::int64_t lastFrame() const { return player_.lastFrame(); }
    // The fault as the other hosts report it, one line each: the message and
    // where, the cause if any, and the closing line.
    const std::string& faultText() const { return faultText_; }

    const DisplayMemory& display() { return platform_.screen().memory(); }

private:
    void finish(const PlayOutcome& outcome);

    PagePlatform platform_;
    Player player_;
    bool started_ = false;
    PageShowState state_ = PageShowState::Playing;
    std::string faultText_;
};

// The frame in which the scroller reaches the end of its message, where its
// text rests from then on.
std::int64_t messageFrames();

// The scroller's whole message as Unicode text (UTF-8), read from the
// content as the show reads it, without the blanks around it.
std::string scrollerMessage();

}  // namespace leafshow
