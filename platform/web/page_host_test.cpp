#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/keyboard_buffer.h"
#include "core/tick_clock.h"
#include "engine/presentation.h"
#include "platform/headless/headless.h"
#include "platform/web/page_clock.h"
#include "platform/web/page_keys.h"
#include "platform/web/page_picture.h"
#include "platform/web/page_show.h"
#include "render/psf_font.h"
#include "render/rasterizer.h"

namespace leafshow {
namespace {

constexpr double kTickMillis = 1000.0 * 65536 / 1193182;  // 54.925 ms

std::vector<int> bytesOf(const std::optional<PolledKey>& key) {
    if (!key) return {};
    return std::vector<int>(key->bytes, key->bytes + key->length);
}

// Each press gives the bytes the window gives for the same key, and the page
// keeps the browser off the keys it takes unless the visitor needs them there.
TEST(PageKeys, PressesBecomeKeyboardBufferKeys) {
    const struct {
        const char* name;
        const char* key;
        const char* code;
        unsigned modifiers;
        std::vector<int> bytes;
        bool kept;
    } cases[] = {
        {"Esc", "Escape", "Escape", 0, {27}, true},
        {"Ctrl+[", "[", "BracketLeft", kCtrlKey, {27}, false},
        {"Ctrl+C", "c", "KeyC", kCtrlKey, {3}, false},
        {"Ctrl+Shift+C", "C", "KeyC", kCtrlKey | kShiftKey, {3}, false},
        {"Enter", "Enter", "Enter", 0, {13}, true},
        {"Enter on the keypad", "Enter", "NumpadEnter", 0, {13}, true},
        {"Backspace", "Backspace", "Backspace", 0, {8}, true},
        {"Tab moves the focus", "Tab", "Tab", 0, {9}, false},
        {"Space would scroll", " ", "Space", 0, {' '}, true},
        {"F1", "F1", "F1", 0, {0, 0x3B}, true},
        {"F5 reloads", "F5", "F5", 0, {0, 0x3F}, false},
        {"F10", "F10", "F10", 0, {0, 0x44}, true},
        {"F12 opens the tools", "F12", "F12", 0, {0, 0x86}, false},
        {"Up would scroll", "ArrowUp", "ArrowUp", 0, {0, 0x48}, true},
        {"Page Down", "PageDown", "PageDown", 0, {0, 0x51}, true},
        {"Alt+Left goes back", "ArrowLeft", "ArrowLeft", kAltKey, {0, 0x4B}, false},
        {"Delete", "Delete", "Delete", 0, {0, 0x53}, true},
        {"Alt+X", "x", "KeyX", kAltKey, {0, 0x2D}, false},
        {"a", "a", "KeyA", 0, {'a'}, true},
        {"A with Shift", "A", "KeyA", kShiftKey, {'A'}, true},
        {"umlaut", "\xC3\xA4", "Quote", 0, {0x84}, true},
        {"AltGr character", "@", "Digit2", kAltGraphKey | kCtrlKey | kAltKey, {'@'}, true},
        {"no such character", "\xE2\x82\xAC", "KeyE", kAltGraphKey, {}, false},  // the euro sign
        {"a dead key", "Dead", "BracketRight", 0, {}, false},
        {"Shift alone", "Shift", "ShiftLeft", kShiftKey, {}, false},
        {"Ctrl+W closes the tab", "w", "KeyW", kCtrlKey, {23}, false},
        {"Meta+R", "r", "KeyR", kMetaKey, {}, false},
        {"F11 is the browser's full screen", "F11", "F11", 0, {}, false},
    };
    for (const auto& c : cases) {
        const PageKeyPress press = pageKeyPress(c.key, c.code, c.modifiers);
        EXPECT_EQ(bytesOf(press.key), c.bytes) << c.name;
        EXPECT_EQ(press.keepFromBrowser, c.kept) << c.name;
        EXPECT_FALSE(press.togglesFullscreen) << c.name;
    }
    for (const char* code : {"Enter", "NumpadEnter"}) {
        const PageKeyPress press = pageKeyPress("Enter", code, kAltKey);
        EXPECT_TRUE(press.togglesFullscreen && press.keepFromBrowser) << code;
        EXPECT_FALSE(press.key) << code;
    }
}

// The page's clock ticks every 54.925 ms of the page's time from the time of
// day it was given, tells exactly when the next tick begins, and falls back
// to 0 at midnight.
TEST(PageClock, TicksFollowThePagesTime) {
    const double start = 1234.5;
    const PageClock clock(start, 43200.0);
    const std::int64_t firstTick = clock.tickOfDayAt(start);
    EXPECT_EQ(firstTick, tickAtSecondsOfDay(43200.0));
    double at = start;
    for (int tick = 1; tick <= 1000; ++tick) {
        const double wait = clock.millisUntilNextTick(at);
        ASSERT_GT(wait, 0) << tick;
        ASSERT_LE(wait, kTickMillis + 0.001) << tick;
        at += wait;
        ASSERT_EQ(clock.tickOfDayAt(at), firstTick + tick) << tick;
        ASSERT_EQ(clock.tickOfDayAt(at - 0.000002), firstTick + tick - 1) << tick;
    }
    EXPECT_NEAR(at - start, 1000 * kTickMillis, 60);
    const PageClock nearMidnight(start, 86399.7);
    EXPECT_GT(nearMidnight.readingAt(start), 86399.0f);
    EXPECT_LT(nearMidnight.readingAt(start + 300), 1.0f);
}

double fakeNow = 0;
double fakeMillis() { return fakeNow; }

// Steps a show as the page does, its clock moving only while the page
// waits; records the display memory of every frame and the tick it came at.
struct PageRun {
    std::vector<DisplayMemory> frames;
    std::vector<std::int64_t> frameTicks;
    PageShowState state = PageShowState::Playing;
};

PageRun runPage(PageShow& show, const PageClock& clock, int maxAdvances, std::vector<PolledKey> keysAtFrame = {},
                std::int64_t keyFrame = 0) {
    PageRun run;
    for (int i = 0; i < maxAdvances && show.state() == PageShowState::Playing; ++i) {
        const PageAdvance step = show.advance();
        if (step.frameShown) {
            run.frames.push_back(show.display());
            run.frameTicks.push_back(clock.tickOfDayAt(fakeNow));
            if (show.lastFrame() == keyFrame) {
                for (const PolledKey& key : keysAtFrame) show.typeKey(key);
            }
        }
        if (step.dueNow) continue;
        if (show.state() == PageShowState::Playing) {
            EXPECT_NEAR(step.dueAtMillis, fakeNow + step.waitMillis, 1e-6);
        }
        fakeNow += step.waitMillis;
    }
    run.state = show.state();
    return run;
}

std::vector<DisplayMemory> headlessFrames(PlayRange range) {
    struct Frames : FrameSink {
        std::vector<DisplayMemory> shown;
        void frameShown(const DisplayMemory& display, std::int64_t) override { shown.push_back(display); }
    } sink;
    HeadlessPlatform platform;
    platform.addSink(&sink);
    play(platform, builtinContentRecords(), range);
    return sink.shown;
}

// Stepped on the page's clock, the show is the headless show frame for
// frame, one frame a tick, and ends after the last frame asked for, which
// stays on the screen.
TEST(PageShow, FramesAreTheHeadlessFramesOneATick) {
    fakeNow = 5000;
    const PlayRange range{100, 300};
    PageShow show(fakeMillis, 43200.0, range);
    const PageClock clock(5000, 43200.0);
    const PageRun run = runPage(show, clock, 10000);
    EXPECT_EQ(run.state, PageShowState::EndedAtLastFrame);
    EXPECT_EQ(show.lastFrame(), 300);
    const auto expected = headlessFrames(range);
    ASSERT_EQ(run.frames.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(run.frames[i], expected[i]) << "frame " << range.fromFrame + i;
    for (std::size_t i = 1; i < run.frameTicks.size(); ++i) ASSERT_EQ(run.frameTicks[i], run.frameTicks[i - 1] + 1) << i;
    EXPECT_EQ(show.display(), expected.back());
}

// A page that stops stepping (a hidden tab) finds the clock far ahead when
// it steps again: one frame at once, then the show is paced again, with no
// burst of the frames it missed.
TEST(PageShow, AfterAPauseTheNextFrameComesAtOnceThenThePace) {
    fakeNow = 0;
    PageShow show(fakeMillis, 43200.0, {});
    const PageClock clock(0, 43200.0);
    runPage(show, clock, 20);
    const std::int64_t before = show.lastFrame();
    fakeNow += 60000;
    PageAdvance step = show.advance();
    EXPECT_TRUE(step.frameShown);
    EXPECT_FALSE(step.dueNow);
    EXPECT_EQ(show.lastFrame(), before + 1);
    EXPECT_GT(step.waitMillis, 0);
    step = show.advance();
    EXPECT_FALSE(step.frameShown);
    EXPECT_EQ(show.lastFrame(), before + 1);
}

// Keys typed while the show plays wait in the keyboard buffer and are taken
// one a frame; an Esc that got into the buffer ends the show once the keys
// before it have been taken. Which keys a full buffer keeps is the buffer's
// own rule, so the Esc's place is asked of a buffer filled the same way.
TEST(PageShow, TypedKeysWaitAndEscEndsTheShowAfterThem) {
    for (const int before : {0, 14, 15, 40}) {
        std::vector<PolledKey> keys(static_cast<std::size_t>(before), PolledKey::character('a'));
        keys.push_back(PolledKey::character(27));
        KeyboardBuffer buffer;
        for (const PolledKey& key : keys) buffer.put(key);
        std::optional<std::int64_t> escPlace;
        for (std::int64_t place = 0; !buffer.empty(); ++place) {
            if (buffer.take()->isEsc() && !escPlace) escPlace = place;
        }
        fakeNow = 0;
        PageShow show(fakeMillis, 43200.0, {});
        const PageClock clock(0, 43200.0);
        runPage(show, clock, 400, keys, 5);
        if (escPlace) {
            EXPECT_EQ(show.state(), PageShowState::EndedByEsc) << before;
            // Typed after frame 5 was shown, the first key is taken at its end.
            EXPECT_EQ(show.lastFrame(), 5 + *escPlace) << before;
        } else {
            EXPECT_EQ(show.state(), PageShowState::Playing) << before;
            EXPECT_GT(show.lastFrame(), 100) << before;
        }
    }
}

// The rasterizer's picture of display memory as canvas bytes; narrow, every
// scale-th column of it, which the browser repeats scale times across.
std::vector<std::uint8_t> rasterizedRgba(const DisplayMemory& display, PictureShape shape, bool narrow) {
    Rasterizer rasterizer(builtinFont(), shape);
    IndexedImage image;
    rasterizer.draw(display, image);
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; x += narrow ? shape.scale : 1) {
            const auto rgb = cgaRgb(image.at(x, y));
            rgba.insert(rgba.end(), {rgb[0], rgb[1], rgb[2], 255});
        }
    }
    return rgba;
}

// Drawn frame after frame, and across a jump elsewhere in the show, the
// page's picture is the rasterizer's at every shape, whole or narrow, and
// the parts it reports changed hold every pixel that did: the canvas, given
// only those, shows the same picture.
TEST(PagePicture, DrawingWhatChangedGivesTheRasterizersPicture) {
    std::vector<DisplayMemory> frames = headlessFrames({1, 4});
    const std::vector<DisplayMemory> later = headlessFrames({8706, 8707});
    frames.insert(frames.end(), later.begin(), later.end());
    frames.push_back(frames.back());
    frames.push_back({});
    const struct {
        PictureShape shape;
        bool narrow;
    } cases[] = {{{1, false}, false}, {{2, false}, false}, {{3, true}, false}, {{5, false}, false}, {{3, false}, true}, {{4, true}, true}};
    for (const auto& [shape, narrow] : cases) {
        const std::string what = "scale " + std::to_string(shape.scale) + (shape.squarePixels ? " square" : "") + (narrow ? " narrow" : "");
        PagePicture picture(builtinFont(), shape, narrow);
        ASSERT_EQ(picture.size().width * (narrow ? shape.scale : 1), pictureSize(builtinFont(), shape).width) << what;
        ASSERT_EQ(picture.size().height, pictureSize(builtinFont(), shape).height) << what;
        const std::size_t bytes = static_cast<std::size_t>(picture.size().width) * static_cast<std::size_t>(picture.size().height) * 4;
        std::vector<std::uint8_t> canvas(bytes, 0);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const auto& parts = picture.draw(frames[i], false);
            const std::vector<std::uint8_t> expected = rasterizedRgba(frames[i], shape, narrow);
            ASSERT_EQ(std::vector<std::uint8_t>(picture.rgba(), picture.rgba() + bytes), expected) << what << ", frame " << i;
            for (const PictureRect& part : parts) {
                ASSERT_LE(part.x + part.width, picture.size().width) << what;
                ASSERT_LE(part.y + part.height, picture.size().height) << what;
                for (int y = part.y; y < part.y + part.height; ++y) {
                    const std::size_t at = (static_cast<std::size_t>(y) * picture.size().width + part.x) * 4;
                    std::copy_n(picture.rgba() + at, part.width * 4, canvas.begin() + static_cast<std::ptrdiff_t>(at));
                }
            }
            ASSERT_EQ(canvas, expected) << what << ", frame " << i << ": a changed pixel outside the parts";
            if (i > 0 && frames[i] == frames[i - 1]) {
                EXPECT_TRUE(parts.empty()) << what << ", frame " << i;
            }
        }
        // After the canvas is cleared, everything is drawn and handed over again.
        const auto& all = picture.draw(frames.back(), true);
        ASSERT_EQ(all.size(), static_cast<std::size_t>(kScreenRows)) << what;
        EXPECT_EQ(all.back().y + all.back().height, picture.size().height) << what;
    }
}

// The scroller's last move is in the frame messageFrames() gives: its row
// changes then and never again.
TEST(PageShow, TheMessageEndsWhereTheScrollerComesToRest) {
    const std::int64_t last = messageFrames();
    ASSERT_GT(last, 1000);
    const auto rowOf = [](const DisplayMemory& display) {
        return std::vector<std::uint8_t>(display.begin() + kScrollerOffset, display.begin() + kScrollerOffset + 80);
    };
    const std::vector<DisplayMemory> frames = headlessFrames({last - 1, last + 200});
    EXPECT_NE(rowOf(frames[0]), rowOf(frames[1]));
    for (std::size_t i = 2; i < frames.size(); ++i)
        ASSERT_EQ(rowOf(frames[i]), rowOf(frames[1])) << "frame " << last - 1 + static_cast<std::int64_t>(i);
}

}  // namespace
}  // namespace leafshow
