// What the window's keyboard events mean to the presentation: the keys a PC
// keyboard would have put in its buffer (characters, or 0 and a scan code for
// cursor and function keys), and the window's own commands.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "core/machine.h"

namespace leafshow {

// Alt+Enter and F11 switch between a window and the full screen; they are
// not keys of the presentation.
bool togglesFullscreen(const SDL_KeyboardEvent& key);

// The presentation keys an event brings: none for most events, one for a
// key press, as many as it has characters for typed text. Printable
// characters come from text input, everything else from key presses, so no
// key comes twice.
std::vector<PolledKey> keysFromEvent(const SDL_Event& event);

// As a screensaver: whether an event, that long after the window opened,
// ends the show. Any key pressed (Shift alone too), any button or wheel, a
// touch; moving the mouse only after the first second, since a window that
// appears under the pointer can be told the pointer moved.
bool endsScreensaver(const SDL_Event& event, std::int64_t nanosSinceOpen);

}  // namespace leafshow
