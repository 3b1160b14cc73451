// A virtual X display (Xvfb) for tests that open a window.
#pragma once

#include <optional>
#include <string>

#include "tests/child_process.h"

namespace leafshow::testing {

// Xvfb on a display number it picks itself (-displayfd), for as long as the
// object lives.
class VirtualDisplay {
public:
    // screen is Xvfb's WIDTHxHEIGHTxDEPTH.
    explicit VirtualDisplay(const char* screen = "1280x1024x24");
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when Xvfb did not start.
    const std::string& name() const { return name_; }

private:
    std::optional<ChildProcess> xvfb_;
    std::string name_;
};

}  // namespace leafshow::testing
