// What the headless player shows: the reference the end-to-end tests compare with.
#pragma once

#include <cstdint>
#include <vector>

#include "core/machine.h"

namespace leafshow::testing {

// The display memory of every frame a headless run of frames from..to shows.
std::vector<DisplayMemory> headlessFrames(std::int64_t from, std::int64_t to);

}  // namespace leafshow::testing
