// Runs the leafshow binary as a user would and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace leafshow::testing {

struct ProcessResult {
    int exitStatus = -1;  // the exit code, or 128 + signal
    std::string out;
    std::string err;
};

// Path of the binary under test (from LEAFSHOW_BINARY).
std::string leafshowBinary();

// Runs program with args; input goes to its standard input (closed after).
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args, const std::string& input = {});

}  // namespace leafshow::testing
