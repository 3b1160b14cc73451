// Compiled with the engine's include roots only, by the layering test: the
// engine's own headers are found, a backend's is not.
#include "engine/frame_loop.h"
#include "platform/terminal/terminal.h"
