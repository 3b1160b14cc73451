#include <cstdio>

#include "app/runners.h"

namespace leafshow {

int runTerminal(const Options&) {
    std::fprintf(stderr, "leafshow: playing in the terminal is not available yet; try --headless\n");
    return 2;
}

}  // namespace leafshow
