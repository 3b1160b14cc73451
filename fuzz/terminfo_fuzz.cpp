// Any bytes as a compiled terminfo description: the reader never reads past
// them, and gives no count below 0.
#include <cstdint>
#include <cstdlib>

#include "platform/terminal/terminfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<long> colours = leafshow::compiledTerminfoColours({data, size});
    if (colours && *colours < 0) std::abort();
    return 0;
}
