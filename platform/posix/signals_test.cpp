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

// A signal ignored when the program started: a file size limit's XFSZ
// stays ignored whoever owns the signals, so that a write past the limit
// fails and is told; a run that writes files leaves every ignored request
// ignored too (nohup's HUP), while the terminal and the window take the
// other requests whatever they found.
TEST(SignalOwner, WhatStaysIgnored) {
    const struct {
        SignalCoverage coverage;
        int signal;
        bool staysIgnored;
    } cases[] = {
        {SignalCoverage::EndRequests, SIGXFSZ, true},       {SignalCoverage::EndRequestsAndPipe, SIGXFSZ, true},
        {SignalCoverage::Everything, SIGXFSZ, true},        {SignalCoverage::EndRequests, SIGHUP, false},
        {SignalCoverage::EndRequestsAndPipe, SIGHUP, true}, {SignalCoverage::Everything, SIGHUP, false},
    };
    for (const auto& c : cases) {
        struct sigaction ignore {
        }, found{}, before{};
        ignore.sa_handler = SIG_IGN;
        sigaction(c.signal, &ignore, &before);
        {
            SignalOwner owner;
            ASSERT_FALSE(owner.claim(c.coverage));
            sigaction(c.signal, nullptr, &found);
            EXPECT_EQ(found.sa_handler == SIG_IGN, c.staysIgnored)
                << "signal " << c.signal << ", coverage " << static_cast<int>(c.coverage);
        }
        sigaction(c.signal, &before, nullptr);
    }
}

}  // namespace
}  // namespace leafshow
