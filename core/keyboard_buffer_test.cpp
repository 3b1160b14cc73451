#include "core/keyboard_buffer.h"

#include <gtest/gtest.h>

namespace leafshow {
namespace {

// Keys come out in the order they went in; the sixteenth key in a full
// buffer is lost, and a key taken makes room for exactly one more, also
// when the keys wrap round the end of the buffer.
TEST(KeyboardBuffer, HoldsFifteenKeysAndLosesWhatComesWhenFull) {
    KeyboardBuffer buffer;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(buffer.put(PolledKey::character(static_cast<std::uint8_t>('A' + i % 26))), i < 15) << i;
    EXPECT_EQ(buffer.size(), 15u);
    EXPECT_EQ(buffer.take()->bytes[0], 'A');
    EXPECT_TRUE(buffer.put(PolledKey::character(27)));
    EXPECT_FALSE(buffer.put(PolledKey::extended(0x48)));
    for (int i = 1; i < 15; ++i) EXPECT_EQ(buffer.take()->bytes[0], 'A' + i) << i;
    EXPECT_TRUE(buffer.take()->isEsc());
    EXPECT_FALSE(buffer.take());
    EXPECT_TRUE(buffer.empty());

    EXPECT_TRUE(buffer.put(PolledKey::extended(0x3B)));
    buffer.clear();
    EXPECT_FALSE(buffer.take());
}

}  // namespace
}  // namespace leafshow
