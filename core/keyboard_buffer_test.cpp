#include "core/keyboard_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace leafshow {
namespace {

// What the buffer hands out, as letters ('E' for Esc, '^' for Up), until it is empty.
std::string drain(KeyboardBuffer& buffer) {
    std::string keys;
    while (auto key = buffer.take()) keys += key->isEsc() ? 'E' : key->length == 2 ? '^' : static_cast<char>(key->bytes[0]);
    return keys;
}

// Keys come out in the order they went in; the sixteenth key in a full
// buffer is lost, and a key taken makes room for exactly one more, also
// when the keys wrap round the end of the buffer.
TEST(KeyboardBuffer, HoldsFifteenKeysAndLosesWhatComesWhenFull) {
    KeyboardBuffer buffer;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(buffer.put(PolledKey::character(static_cast<std::uint8_t>('A' + i % 26))), i < 15) << i;
    EXPECT_EQ(buffer.size(), 15u);
    EXPECT_EQ(buffer.take()->bytes[0], 'A');
    EXPECT_TRUE(buffer.put(PolledKey::character('z')));
    EXPECT_FALSE(buffer.put(PolledKey::extended(0x48)));
    EXPECT_EQ(drain(buffer), "BCDEFGHIJKLMNOz");
    EXPECT_TRUE(buffer.empty());

    EXPECT_TRUE(buffer.put(PolledKey::extended(0x3B)));
    buffer.clear();
    EXPECT_FALSE(buffer.take());
}

// Esc is never lost: into a full buffer it takes the newest key's place, so
// it comes out fifteenth at the latest, wherever the keys wrap round; an
// Esc already newest stays, and the keys before it keep their order.
TEST(KeyboardBuffer, EscIntoAFullBufferTakesTheNewestKeysPlace) {
    for (const int taken : {0, 1, 7, 14}) {
        KeyboardBuffer buffer;
        for (int i = 0; i < 15; ++i) buffer.put(PolledKey::character(static_cast<std::uint8_t>('a' + i)));
        std::string expected = "abcdefghijklmno";
        // Keys taken and as many typed after them: a full buffer that wraps round.
        for (int i = 0; i < taken; ++i) {
            buffer.take();
            buffer.put(PolledKey::character(static_cast<std::uint8_t>('A' + i)));
            expected = expected.substr(1) + static_cast<char>('A' + i);
        }
        EXPECT_TRUE(buffer.put(PolledKey::character(27))) << taken;
        EXPECT_TRUE(buffer.put(PolledKey::character(27))) << taken;
        EXPECT_FALSE(buffer.put(PolledKey::extended(0x48))) << taken;
        EXPECT_EQ(buffer.size(), 15u) << taken;
        EXPECT_EQ(drain(buffer), expected.substr(0, 14) + "E") << taken;
    }
}

}  // namespace
}  // namespace leafshow
