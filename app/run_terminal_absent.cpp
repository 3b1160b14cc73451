// The runner of a build without the terminal backend.
#include "app/runners.h"

namespace leafshow {

int runTerminal(const Options&) { return usageFailure("this leafshow was built without the terminal; use --headless or --window"); }

}  // namespace leafshow
