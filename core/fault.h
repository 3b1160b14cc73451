// A fault stops the presentation: the message names what went wrong, where
// names the place it arose. Every layer below the top level hands faults up
// as values; only main prints them.
#pragma once

#include <string>

namespace leafshow {

inline constexpr const char* kOutOfData = "Out of DATA";
inline constexpr const char* kSyntaxError = "Syntax error";
inline constexpr const char* kIllegalFunctionCall = "Illegal function call";
inline constexpr const char* kHitAnyKey = "Hit any key to return to system";

struct Fault {
    std::string message;  // one of the texts above
    std::string where;    // e.g. "content record 51, column 12"
    std::string cause;    // optional second line, e.g. why the screen could not open
};

// How every host reports a fault: "MESSAGE in WHERE", the cause on a line of
// its own when there is one, then the closing line; each line ends in '\n'.
inline std::string faultReport(const Fault& fault) {
    std::string report = fault.message + " in " + fault.where + "\n";
    if (!fault.cause.empty()) report += fault.cause + "\n";
    return report + kHitAnyKey + "\n";
}

}  // namespace leafshow
