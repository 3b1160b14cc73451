#include "platform/web/page_keys.h"

#include <array>
#include <cstdint>

#include "core/cp437.h"

namespace leafshow {

namespace {

struct NamedScanCode {
    std::string_view code;
    std::uint8_t scan;
};

// PC keyboard scan codes of the physical keys that reach a program as
// extended keys (KeyboardEvent.code names the physical key, as SDL's scan
// codes do for the window).
// clang-format off
constexpr std::array<NamedScanCode, 21> kExtendedKeys = {{
    {"F1", 0x3B}, {"F2", 0x3C}, {"F3", 0x3D}, {"F4", 0x3E}, {"F5", 0x3F}, {"F6", 0x40}, {"F7", 0x41},
    {"F8", 0x42}, {"F9", 0x43}, {"F10", 0x44}, {"F12", 0x86}, {"Home", 0x47}, {"ArrowUp", 0x48},
    {"PageUp", 0x49}, {"ArrowLeft", 0x4B}, {"ArrowRight", 0x4D}, {"End", 0x4F}, {"ArrowDown", 0x50},
    {"PageDown", 0x51}, {"Insert", 0x52}, {"Delete", 0x53},
}};
// clang-format on

int extendedScanCode(std::string_view code) {
    for (const NamedScanCode& key : kExtendedKeys) {
        if (key.code == code) return key.scan;
    }
    return 0;
}

// Alt with a letter gives the letter key's scan code as an extended key.
int altLetterScanCode(std::string_view code) {
    static constexpr std::uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                                  0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') return kLetters[code[3] - 'A'];
    return 0;
}

// The one character key holds, or nothing when it names a key ("Shift",
// "Dead", "Unidentified") or holds several characters.
std::optional<char32_t> singleCharacter(std::string_view key) {
    if (key.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(key[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (key.size() != length) return std::nullopt;
    char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(key[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        c = c << 6 | (next & 0x3F);
    }
    return c;
}

// Keys that type a control character: Esc, Enter, Backspace, Tab, and Ctrl
// with a letter or with [ \ ] (Ctrl+[ is character 27, as Esc is).
int controlCharacter(std::string_view key, unsigned modifiers) {
    if (key == "Escape") return 27;
    if (key == "Enter") return 13;
    if (key == "Backspace") return 8;
    if (key == "Tab") return 9;
    if (!(modifiers & kCtrlKey) || (modifiers & kAltGraphKey) || key.size() != 1) return 0;
    const char c = key[0];
    if (c >= 'a' && c <= 'z') return c - 'a' + 1;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
    if (c == '[') return 27;
    if (c == '\\') return 28;
    if (c == ']') return 29;
    return 0;
}

std::optional<PolledKey> showKey(std::string_view key, std::string_view code, unsigned modifiers) {
    if (const int scan = extendedScanCode(code)) return PolledKey::extended(static_cast<std::uint8_t>(scan));
    if (const int c = controlCharacter(key, modifiers)) return PolledKey::character(static_cast<std::uint8_t>(c));
    const bool alt = (modifiers & kAltKey) && !(modifiers & kAltGraphKey);
    if (alt) {
        if (const int scan = altLetterScanCode(code)) return PolledKey::extended(static_cast<std::uint8_t>(scan));
        return std::nullopt;
    }
    if ((modifiers & (kCtrlKey | kMetaKey)) && !(modifiers & kAltGraphKey)) return std::nullopt;
    if (const auto c = singleCharacter(key)) {
        if (const auto code437 = cp437FromUnicode(*c)) return PolledKey::character(*code437);
    }
    return std::nullopt;
}

// Keys the visitor needs from the browser even while the show takes them:
// Tab moves the focus (to the page's buttons), F5 reloads, F6 goes to the
// address bar, F12 opens the developer tools. F11 is the browser's own full
// screen and no key of the show, as it is the window's command there.
bool staysWithBrowser(std::string_view code) { return code == "Tab" || code == "F5" || code == "F6" || code == "F11" || code == "F12"; }

}  // namespace

PageKeyPress pageKeyPress(std::string_view key, std::string_view code, unsigned modifiers) {
    PageKeyPress press;
    const bool alt = (modifiers & kAltKey) && !(modifiers & kAltGraphKey);
    if (alt && !(modifiers & kCtrlKey) && (code == "Enter" || code == "NumpadEnter")) {
        press.togglesFullscreen = true;
        press.keepFromBrowser = true;
        return press;
    }
    if (code == "F11") return press;
    press.key = showKey(key, code, modifiers);
    // Shortcuts with Ctrl, Alt or Meta (close the tab, go back, zoom...) stay
    // the browser's: the show takes what it is given and ignores it anyway.
    const bool shortcut = (modifiers & (kCtrlKey | kAltKey | kMetaKey)) && !(modifiers & kAltGraphKey);
    press.keepFromBrowser = press.key && !shortcut && !staysWithBrowser(code);
    return press;
}

}  // namespace leafshow
