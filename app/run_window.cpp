#include <cstdio>

#include "app/runners.h"

namespace leafshow {

int runWindow(const Options&) {
    std::fprintf(stderr, "leafshow: playing in a window is not available yet; try --headless\n");
    return 2;
}

}  // namespace leafshow
