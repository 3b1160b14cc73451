#include "platform/posix/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <vector>

namespace leafshow {
namespace {

// The handlers and what they share exist once per process: a second owner
// is turned down while the first holds them, and may claim them once the
// first lets go, which puts back what it found.
TEST(SignalOwner, OneOwnerAtATime) {
    struct sigaction before {};
    sigaction(SIGTERM, nullptr, &before);
    {
        SignalOwner first, second;
        ASSERT_FALSE(first.claim());
        EXPECT_TRUE(second.claim());
        EXPECT_FALSE(second.owns());
        EXPECT_EQ(second.wakeFd(), -1);

        raise(SIGTERM);
        EXPECT_EQ(first.stopSignal(), SIGTERM);
        char byte = 0;
        EXPECT_EQ(read(first.wakeFd(), &byte, 1), 1);

        first.release();
        EXPECT_FALSE(second.claim());
        EXPECT_EQ(second.stopSignal(), 0);
    }
    struct sigaction after {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// An owner of the requests to end alone leaves the stop and fault signals
// as it found them, and puts back what it took.
TEST(SignalOwner, EndRequestsLeaveTheRestAlone) {
    const auto handler = [](int signal) {
        struct sigaction action {};
        sigaction(signal, nullptr, &action);
        return action.sa_handler;
    };
    const int untouched[] = {SIGTSTP, SIGCONT, SIGWINCH, SIGSEGV, SIGPIPE};
    std::vector<void (*)(int)> before;
    for (int signal : untouched) before.push_back(handler(signal));
    const auto hupBefore = handler(SIGHUP);
    {
        SignalOwner owner;
        ASSERT_FALSE(owner.claim(SignalCoverage::EndRequests));
        for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) EXPECT_NE(handler(signal), hupBefore) << signal;
        for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(handler(untouched[i]), before[i]) << untouched[i];
        raise(SIGHUP);
        EXPECT_EQ(owner.stopSignal(), SIGHUP);
    }
    EXPECT_EQ(handler(SIGHUP), hupBefore);
}

}  // namespace
}  // namespace leafshow
