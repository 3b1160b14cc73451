// The runner of a build without the window backend.
#include "app/runners.h"

namespace leafshow {

int runWindow(const Options&, const Font&) {
    return usageFailure("this leafshow was built without the window (SDL2); --window is not available");
}

}  // namespace leafshow
