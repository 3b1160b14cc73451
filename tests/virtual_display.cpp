#include "tests/virtual_display.h"

#include <fcntl.h>
#include <unistd.h>

#include "tests/process.h"

namespace leafshow::testing {

VirtualDisplay::VirtualDisplay(const char* screen, const std::string& authority) {
    const std::string xvfb = programPath("Xvfb");
    int ready[2];
    if (xvfb.empty() || pipe2(ready, O_CLOEXEC) != 0) return;
    fcntl(ready[1], F_SETFD, 0);  // Xvfb's, by its number
    ChildSetup setup;
    setup.program = xvfb;
    // No reset when the last client goes: a test runs the program again
    // and again, and a connection made during a reset fails.
    setup.args = {"-displayfd", std::to_string(ready[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    if (!authority.empty()) setup.args.insert(setup.args.end(), {"-auth", authority});
    setup.output = setup.error = Stream::null();
    setup.parentDeathSignal = SIGTERM;  // gone with the test, however it ends
    xvfb_.emplace(setup);
    close(ready[1]);
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (!number.empty()) name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() { stop(); }

void VirtualDisplay::stop() {
    if (!xvfb_) return;
    xvfb_->signal(SIGTERM);
    xvfb_->finish();
    xvfb_.reset();
}

}  // namespace leafshow::testing
