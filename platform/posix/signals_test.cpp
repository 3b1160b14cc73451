#include "platform/posix/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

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

}  // namespace
}  // namespace leafshow
