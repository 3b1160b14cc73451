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
    // screen is Xvfb's WIDTHxHEIGHTxDEPTH; with an authority file (as xauth
    // writes them), only clients that show one of its cookies may connect.
    explicit VirtualDisplay(const char* screen = "1280x1024x24", const std::string& authority = "");
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when Xvfb did not start.
    const std::string& name() const { return name_; }
    // Ends the server now, as a display that goes away under its clients.
    void stop();

private:
    std::optional<ChildProcess> xvfb_;
    std::string name_;
};

}  // namespace leafshow::testing
