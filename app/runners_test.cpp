#include "app/runners.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace leafshow {
namespace {

// A machine whose key wait after a fault ends as the test says.
class KeyWaitPlatform final : public Platform {
public:
    explicit KeyWaitPlatform(std::optional<int> keyWait) : keyWait_(keyWait) {}
    std::optional<Fault> openTextScreen() override { return std::nullopt; }
    void closeTextScreen() override {}
    float readClock() override { return 0; }
    void waitForTick() override {}
    PolledKey pollKey() override { return PolledKey::none(); }
    std::optional<int> awaitKeyAfterFault() override {
        ++waits;
        return keyWait_;
    }
    int waits = 0;

private:
    std::optional<int> keyWait_;
};

// How every runner ends: the show's status, a fault's, the key wait's, and
// an output that could not be written, which fails a run that would have
// succeeded and changes nothing of one already failed.
TEST(Runners, TheEndOfARunMergesTheShowsStatusWithTheOutputs) {
    const Fault fault{kIllegalFunctionCall, "openTextScreen", "no terminal"};
    struct Case {
        const char* name;
        int exitStatus;
        bool faulted;
        std::optional<int> keyWait;
        std::vector<std::string> problems;
        int status;
    };
    const std::vector<Case> cases = {
        {"esc", 0, false, std::nullopt, {}, 0},
        {"esc, an output failed", 0, false, std::nullopt, {"could not write 'x': No space left on device"}, 1},
        {"a signal, an output failed", 143, false, std::nullopt, {"could not write 'x': Broken pipe"}, 143},
        {"a fault, then a key", 1, true, std::nullopt, {}, 1},
        {"a fault, then a signal in the key wait", 1, true, 129, {"could not write 'x': Input/output error"}, 129},
    };
    for (const Case& c : cases) {
        PlayOutcome outcome{c.exitStatus, std::nullopt, 5};
        if (c.faulted) outcome.fault = fault;
        KeyWaitPlatform platform(c.keyWait);
        EXPECT_EQ(finishRun(platform, outcome, c.problems), c.status) << c.name;
        EXPECT_EQ(platform.waits, c.faulted ? 1 : 0) << c.name;
    }
}

}  // namespace
}  // namespace leafshow
