// Runs the leafshow binary, or a tool beside it, as a user would from a
// shell and collects what it printed.
#pragma once

#include <string>
#include <vector>

#include "tests/child_process.h"

namespace leafshow::testing {

// Path of the binary under test (from LEAFSHOW_BINARY).
std::string leafshowBinary();

// Where a program is found on PATH ("" when it is not).
std::string programPath(const std::string& name);

// Runs program with args; input goes to its standard input (closed after),
// and what it writes to its standard output and error is collected.
ChildResult runProcess(const std::string& program, const std::vector<std::string>& args, const std::string& input = {});

}  // namespace leafshow::testing
