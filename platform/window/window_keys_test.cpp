/*
 * Checks the translation of window events into keyboard buffer bytes, and the choice of events
 * that end a screensaver. Small helpers build SDL events by hand, so no window or SDL start-up is
 * needed, and tables of named cases run them through the functions under test. A failed case is
 * reported by its name and the remaining ones still run.
 */
#include "platform/window/window_keys.h"

#include <gtest/gtest.h>

#include <cstring>

namespace leafshow {
namespace {

// Fills in both the keycode and the scancode, since the translation reads control characters from
// the first and cursor, function and Alt+letter keys from the second.
SDL_Event press(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event typed(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // The event starts zeroed and the copy leaves out the last byte of the array, so the text
    // stays terminated even when it is cut to fit.
    std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    return event;
}

// Joins the bytes of all keys in order, so one comparison covers how many keys came, their order
// and their content. An extended key adds two bytes, a character one.
std::vector<int> bytesOf(const std::vector<PolledKey>& keys) {
    std::vector<int> bytes;
    for (const PolledKey& key : keys) bytes.insert(bytes.end(), key.bytes, key.bytes + key.length);
    return bytes;
}

// Each event gives the bytes a PC keyboard buffer would hand the program: a
// character, or 0 and the scan code of an extended key.
TEST(WindowKeys, EventsBecomeKeyboardBufferKeys) {
    const struct {
        const char* name;
        SDL_Event event;
        // Empty where the event must bring no key at all.
        std::vector<int> bytes;
    } cases[] = {
        {"Esc", press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), {27}},
        {"Ctrl+[", press(SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL), {27}},
        {"Ctrl+C", press(SDLK_c, SDL_SCANCODE_C, KMOD_RCTRL), {3}},
        {"Enter", press(SDLK_RETURN, SDL_SCANCODE_RETURN), {13}},
        {"Backspace", press(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE), {8}},
        {"F1", press(SDLK_F1, SDL_SCANCODE_F1), {0, 0x3B}},
        {"F10", press(SDLK_F10, SDL_SCANCODE_F10), {0, 0x44}},
        {"F12", press(SDLK_F12, SDL_SCANCODE_F12), {0, 0x86}},
        {"Up", press(SDLK_UP, SDL_SCANCODE_UP), {0, 0x48}},
        {"Page Down", press(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN), {0, 0x51}},
        {"Alt+X", press(SDLK_x, SDL_SCANCODE_X, KMOD_LALT), {0, 0x2D}},
        // Printable keys come as text, so their key presses give nothing.
        {"a pressed", press(SDLK_a, SDL_SCANCODE_A), {}},
        {"a typed", typed("a"), {'a'}},
        {"umlauts typed", typed("\xC3\xA4\xC3\xB6"), {0x84, 0x94}},
        {"light shade typed", typed("\xE2\x96\x91"), {0xB0}},
        {"no such character", typed("\xE2\x82\xAC"), {}},  // the euro sign
        {"Shift alone", press(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), {}},
        {"F11", press(SDLK_F11, SDL_SCANCODE_F11), {}},
        {"Alt+Enter", press(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_RALT), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(bytesOf(keysFromEvent(c.event)), c.bytes) << c.name;
    // Indexing the first key relies on Esc giving exactly one, which the table above has already
    // checked.
    EXPECT_TRUE(keysFromEvent(press(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE))[0].isEsc());
    EXPECT_TRUE(togglesFullscreen(press(SDLK_F11, SDL_SCANCODE_F11).key));
    EXPECT_TRUE(togglesFullscreen(press(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT).key));
    // Enter without Alt must stay a key of the presentation.
    EXPECT_FALSE(togglesFullscreen(press(SDLK_RETURN, SDL_SCANCODE_RETURN).key));
}

// As a screensaver: what a user does ends it, what the window system does
// on its own (a release, the window shown, the pointer seeming to move as
// the window appears under it) does not.
TEST(WindowKeys, WhatEndsAScreensaver) {
    constexpr std::int64_t kSecond = 1'000'000'000;
    // Setting the type alone is enough here, because endsScreensaver looks at nothing else in the
    // event.
    const auto event = [](Uint32 type) {
        SDL_Event e{};
        e.type = type;
        return e;
    };
    SDL_Event released = press(SDLK_a, SDL_SCANCODE_A);
    // Only the type differs from a key press that would end the show, so the type must be what
    // decides.
    released.type = SDL_KEYUP;
    const struct {
        const char* name;
        SDL_Event event;
        // Nanoseconds since the window opened. The events that must not end the show whatever the
        // time are given five seconds, well past the limit for mouse moves, so an early time
        // cannot be what spares them.
        std::int64_t since;
        bool ends;
    } cases[] = {
        {"a key", press(SDLK_a, SDL_SCANCODE_A), 0, true},
        {"Shift alone", press(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), 0, true},
        {"F11", press(SDLK_F11, SDL_SCANCODE_F11), 0, true},
        {"a click", event(SDL_MOUSEBUTTONDOWN), 0, true},
        {"the wheel", event(SDL_MOUSEWHEEL), 0, true},
        {"a touch", event(SDL_FINGERDOWN), 0, true},
        {"a move at once", event(SDL_MOUSEMOTION), 0, false},
        {"a move just within the first second", event(SDL_MOUSEMOTION), kSecond - 1, false},
        {"a move after it", event(SDL_MOUSEMOTION), kSecond, true},
        {"a key released", released, 5 * kSecond, false},
        {"a button released", event(SDL_MOUSEBUTTONUP), 5 * kSecond, false},
        {"the window shown", event(SDL_WINDOWEVENT), 5 * kSecond, false},
    };
    for (const auto& c : cases) EXPECT_EQ(endsScreensaver(c.event, c.since), c.ends) << c.name;
}

}  // namespace
}  // namespace leafshow
