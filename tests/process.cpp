/*
 * Finds the programs that tests run through environment variables, and runs one through runChild
 * with its input given as bytes.
 */
#include "tests/process.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace leafshow::testing {

std::string leafshowBinary() {
    const char* path = std::getenv("LEAFSHOW_BINARY");
    // Only an unset variable falls back to the bare name; an empty one is returned as it is.
    return path ? path : "leafshow";
}

std::string programPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        // No colon follows the last entry, so npos is cut to the length: for "/a:/b" end is 2,
        // then 5, and start 3, then 6, which ends the loop.
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

ChildResult runProcess(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
    ChildSetup setup;
    setup.program = program;
    setup.args = args;
    setup.input = Stream::bytes(input);
    return runChild(setup);
}

}  // namespace leafshow::testing
