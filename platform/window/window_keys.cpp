/*
 * Turns SDL keyboard and text events into the keys of a PC keyboard buffer, and picks out the
 * events that belong to the window itself. A key press is tried against a series of lookups, where
 * 0 means no match and lets the next one try, while typed text is decoded from UTF-8 into code
 * page 437. The code keeps no state between events, so each answer depends on the arguments alone.
 */
#include "platform/window/window_keys.h"

#include "core/cp437.h"

namespace leafshow {

bool togglesFullscreen(const SDL_KeyboardEvent& key) {
    const SDL_Keycode sym = key.keysym.sym;
    return sym == SDLK_F11 || ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT));
}

namespace {

// PC keyboard scan codes of the keys that reach a program as extended keys.
int extendedScanCode(SDL_Scancode key) {
    // SDL numbers F1 to F10 consecutively, as the scan codes run, so F10 gives 0x3B + 9 = 0x44.
    if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10) return 0x3B + (key - SDL_SCANCODE_F1);
    switch (key) {
    case SDL_SCANCODE_F12: return 0x86;
    case SDL_SCANCODE_HOME: return 0x47;
    case SDL_SCANCODE_UP: return 0x48;
    case SDL_SCANCODE_PAGEUP: return 0x49;
    case SDL_SCANCODE_LEFT: return 0x4B;
    case SDL_SCANCODE_RIGHT: return 0x4D;
    case SDL_SCANCODE_END: return 0x4F;
    case SDL_SCANCODE_DOWN: return 0x50;
    case SDL_SCANCODE_PAGEDOWN: return 0x51;
    case SDL_SCANCODE_INSERT: return 0x52;
    case SDL_SCANCODE_DELETE: return 0x53;
    default: return 0;
    }
}

// Alt with a letter gives the letter key's scan code as an extended key.
int altLetterScanCode(SDL_Scancode key) {
    // Indexed by the key's distance from A in SDL's order: X is entry 23, 0x2D.
    static constexpr std::uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                                  0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) return kLetters[key - SDL_SCANCODE_A];
    return 0;
}

// Keys that type a control character: Esc, Enter, Backspace, Tab, and Ctrl
// with a letter or with [ \ ] (Ctrl+[ is character 27, as Esc is).
int controlCharacter(const SDL_Keysym& key) {
    switch (key.sym) {
    case SDLK_ESCAPE: return 27;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    default: break;
    }
    if (!(key.mod & KMOD_CTRL)) return 0;
    // This goes by the letter the layout gives the key, not its position: Ctrl+C is 'c' - 'a' + 1
    // = 3.
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) return key.sym - SDLK_a + 1;
    if (key.sym == SDLK_LEFTBRACKET) return 27;
    if (key.sym == SDLK_BACKSLASH) return 28;
    if (key.sym == SDLK_RIGHTBRACKET) return 29;
    return 0;
}

std::optional<PolledKey> keyFromPress(const SDL_KeyboardEvent& press) {
    // Must come first: controlCharacter ignores Alt, so Alt+Enter would otherwise also type a 13.
    if (togglesFullscreen(press)) return std::nullopt;
    if (const int scan = extendedScanCode(press.keysym.scancode)) return PolledKey::extended(static_cast<std::uint8_t>(scan));
    if (const int c = controlCharacter(press.keysym)) return PolledKey::character(static_cast<std::uint8_t>(c));
    if (press.keysym.mod & KMOD_ALT) {
        if (const int scan = altLetterScanCode(press.keysym.scancode)) return PolledKey::extended(static_cast<std::uint8_t>(scan));
    }
    return std::nullopt;
}

// Each character of typed UTF-8 text that code page 437 has.
std::vector<PolledKey> keysFromText(const char* text) {
    std::vector<PolledKey> keys;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const int extra = *p < 0x80 ? 0 : *p < 0xE0 ? 1 : *p < 0xF0 ? 2 : 3;
        // The mask keeps the lead byte's payload bits. For E2 96 91, extra is 2 and the mask 0x0F,
        // leaving 2; the two following bytes add six bits each, making 0x2591.
        char32_t c = extra == 0 ? *p : *p & (0x3F >> extra);
        ++p;
        // Stopping at a byte that is no continuation also stops at the terminating zero, so a
        // sequence cut short is not read past the end of the text.
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) c = c << 6 | (*p & 0x3F);
        if (auto code = cp437FromUnicode(c)) keys.push_back(PolledKey::character(*code));
    }
    return keys;
}

}  // namespace

std::vector<PolledKey> keysFromEvent(const SDL_Event& event) {
    if (event.type == SDL_TEXTINPUT) return keysFromText(event.text.text);
    if (event.type != SDL_KEYDOWN) return {};
    if (auto key = keyFromPress(event.key)) return {*key};
    return {};
}

bool endsScreensaver(const SDL_Event& event, std::int64_t nanosSinceOpen) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEWHEEL:
    case SDL_FINGERDOWN: return true;
    // The bound is inclusive: a move at exactly one second ends the show.
    case SDL_MOUSEMOTION: return nanosSinceOpen >= 1'000'000'000;
    default: return false;
    }
}

}  // namespace leafshow
