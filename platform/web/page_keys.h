// What a key press in the page means, from the browser's KeyboardEvent: the
// key a PC keyboard would have put in its buffer, mapped as the window maps
// its keys (characters as themselves in code page 437, cursor and function
// keys as 0 and a scan code), and whether the page keeps the browser from
// acting on the press.
#pragma once

#include <optional>
#include <string_view>

#include "core/machine.h"

namespace leafshow {

// KeyboardEvent modifier flags, as the page passes them.
enum PageModifier : unsigned {
    kShiftKey = 1,
    kCtrlKey = 2,
    kAltKey = 4,
    kMetaKey = 8,
    kAltGraphKey = 16,
};

struct PageKeyPress {
    std::optional<PolledKey> key;    // what the show's keyboard buffer gets
    bool keepFromBrowser = false;    // preventDefault: no scrolling, no browser shortcut
    bool togglesFullscreen = false;  // Alt+Enter
};

// key and code are KeyboardEvent.key (the character or key name, as UTF-8)
// and KeyboardEvent.code (the physical key); modifiers is PageModifier flags.
PageKeyPress pageKeyPress(std::string_view key, std::string_view code, unsigned modifiers);

}  // namespace leafshow
