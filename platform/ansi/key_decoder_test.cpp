#include "platform/ansi/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace leafshow {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// Keys as short words, so a failing case shows what came out.
std::string word(char kind, int code) {
    std::string text(1, kind);
    text.append(std::to_string(code));
    return text;
}
std::string c(int code) { return word('c', code); }
std::string x(int scan) { return word('x', scan); }

std::string seq(std::initializer_list<std::string> words) {
    std::string text;
    for (const std::string& w : words) {
        if (!text.empty()) text.push_back(' ');
        text.append(w);
    }
    return text;
}

std::string describe(const PolledKey& key) {
    if (key.length == 1) return c(key.bytes[0]);
    if (key.length == 2) return x(key.bytes[1]);
    return "none";
}

std::string describe(const std::vector<PolledKey>& keys) {
    std::string text;
    for (const PolledKey& key : keys) {
        if (!text.empty()) text.push_back(' ');
        text.append(describe(key));
    }
    return text;
}

std::span<const std::uint8_t> bytesOf(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// Feeds reads at the given times and takes every key there is by `until`.
std::vector<PolledKey> decode(const std::vector<std::pair<std::string, std::int64_t>>& reads, std::int64_t until) {
    KeyDecoder decoder;
    std::vector<PolledKey> keys;
    for (const auto& [bytes, at] : reads) {
        decoder.feed(bytesOf(bytes), at);
        while (auto key = decoder.take(at)) keys.push_back(*key);
    }
    while (auto key = decoder.take(until)) keys.push_back(*key);
    return keys;
}

struct Case {
    const char* name;
    std::string bytes;
    std::string keys;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"letter", "a", c('a')},
        {"lone Esc", "\x1b", c(27)},
        {"Ctrl+C, Ctrl+Z, Ctrl+\\ are plain keys", "\x03\x1a\x1c", seq({c(3), c(26), c(28)})},
        {"Backspace as the PC gives it", "\x7f", c(8)},
        {"cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", seq({x(0x48), x(0x50), x(0x4D), x(0x4B)})},
        {"application cursor keys", "\x1bOA\x1bOD", seq({x(0x48), x(0x4B)})},
        {"Home and End in three spellings", "\x1b[H\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
         seq({x(0x47), x(0x4F), x(0x47), x(0x4F), x(0x47), x(0x4F)})},
        {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", seq({x(0x52), x(0x53), x(0x49), x(0x51)})},
        {"F1-F4 as SS3, rxvt and Linux console", "\x1bOP\x1bOS\x1b[11~\x1b[14~\x1b[[A\x1b[[E",
         seq({x(0x3B), x(0x3E), x(0x3B), x(0x3E), x(0x3B), x(0x3F)})},
        {"F5-F12", "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", seq({x(0x3F), x(0x40), x(0x44), x(0x85), x(0x86)})},
        {"modified keys", "\x1b[1;5A\x1b[1;3D\x1b[1;2P\x1b[24;5~\x1b[3;3~\x1b[1;5C",
         seq({x(0x8D), x(0x9B), x(0x54), x(0x8A), x(0xA3), x(0x74)})},
        {"Shift+Tab", "\x1b[Z", x(0x0F)},
        {"Alt+x and Alt+digit",
         "\x1bx\x1b"
         "1\x1bX",
         seq({x(0x2D), x(0x78), x(0x2D)})},
        {"Alt+[ and Alt+O alone", "\x1b[", x(0x1A)},
        {"kitty Esc", "\x1b[27u", c(27)},
        {"kitty Esc with no modifiers", "\x1b[27;1u", c(27)},
        {"kitty Ctrl+Esc is not Esc", "\x1b[27;5uq", c('q')},
        {"kitty Ctrl+C and Alt+x", "\x1b[99;5u\x1b[120;3u", seq({c(3), x(0x2D)})},
        {"kitty Ctrl+[ is 27", "\x1b[91;5u", c(27)},
        {"UTF-8 letters", "\xc3\xa4\xc3\xb6", seq({c(132), c(148)})},
        {"UTF-8 shade", "\xe2\x96\x91", c(176)},
        {"UTF-8 without a PC glyph is dropped", "\xe2\x82\xacz", c('z')},
        {"bad UTF-8 is dropped byte by byte", "\x80\xff\xc3(", seq({c('(')})},
        {"unknown sequences go whole", "\x1b[?1;2c\x1b[I\x1b[200~q", c('q')},
        {"Esc Esc is one Esc", "\x1b\x1b", c(27)},
        {"Esc held down, then a key: Alt and the key", std::string(100, '\x1b') + "a", x(0x1E)},
        {"Esc before a control byte is dropped", "\x1b\x01", c(1)},
        {"a broken CSI is dropped byte by byte", "\x1b[1\x03", seq({c('['), c('1'), c(3)})},
    };
    return table;
}

// Each case fed in one read, and split in two at every position with the
// second part arriving within the Esc wait: always the same keys.
TEST(KeyDecoder, SequencesGiveTheirKeysHoweverTheReadsSplitThem) {
    for (const Case& test : cases()) {
        const std::string& expected = test.keys;
        EXPECT_EQ(describe(decode({{test.bytes, 0}}, 100 * kMs)), expected) << test.name;
        for (std::size_t split = 1; split < test.bytes.size(); ++split) {
            const auto keys = decode({{test.bytes.substr(0, split), 0}, {test.bytes.substr(split), 10 * kMs}}, 200 * kMs);
            EXPECT_EQ(describe(keys), expected) << test.name << ", split at " << split;
        }
    }
    // Past the longest sequence a terminal sends, ESC [ 1111...A is typing:
    // its Esc is dropped and the rest are keys of their own (as many as the
    // keyboard buffer holds, which depends on where the reads split it).
    const std::string endless = "\x1b[" + std::string(40, '1') + "A";
    for (std::size_t split = 1; split <= endless.size(); ++split) {
        const auto keys = decode({{endless.substr(0, split), 0}, {endless.substr(split), 10 * kMs}}, 200 * kMs);
        ASSERT_GE(keys.size(), 15u) << split;
        EXPECT_EQ(describe(keys[0]), c('[')) << split;
        for (std::size_t i = 1; i + 1 < keys.size(); ++i) EXPECT_EQ(describe(keys[i]), c('1')) << split << ", key " << i;
        EXPECT_TRUE(describe(keys.back()) == c('1') || describe(keys.back()) == c('A')) << split;
    }
}

// A read that ends in Esc holds it back: the wait decides whether it is the
// Esc key or the start of a sequence. The wait outlasts the 80 ms between
// the bytes of a key over a slow link.
TEST(KeyDecoder, LoneEscIsTheEscKeyOnlyOnceTheWaitIsOver) {
    KeyDecoder decoder;
    decoder.feed(bytesOf("a\x1b"), 0);
    EXPECT_EQ(describe(*decoder.take(0)), c('a'));
    EXPECT_FALSE(decoder.take(99 * kMs));
    EXPECT_TRUE(decoder.holdingPrefix());
    EXPECT_EQ(describe(*decoder.take(100 * kMs)), c(27));
    EXPECT_FALSE(decoder.holdingPrefix());

    // Once a look for keys after the wait found none (an empty read here),
    // what follows the Esc is keys of its own.
    EXPECT_EQ(describe(decode({{"\x1b", 0}, {"", 100 * kMs}, {"[A", 110 * kMs}}, 300 * kMs)), seq({c(27), c('['), c('A')}));
    EXPECT_EQ(describe(decode({{"\x1b[", 0}, {"", 100 * kMs}, {"A", 110 * kMs}}, 300 * kMs)), seq({x(0x1A), c('A')}));
    EXPECT_EQ(describe(decode({{"\x1bO", 0}, {"", 100 * kMs}, {"A", 110 * kMs}}, 300 * kMs)), seq({x(0x18), c('A')}));
    EXPECT_EQ(describe(decode({{"\x1b[1;", 0}, {"", 100 * kMs}, {"5A", 110 * kMs}}, 300 * kMs)),
              seq({c('['), c('1'), c(';'), c('5'), c('A')}));
    // Without a look between, bytes read late may have come in time (the
    // program was busy): they finish the key.
    EXPECT_EQ(describe(decode({{"\x1b", 0}, {"[A", 500 * kMs}}, 700 * kMs)), x(0x48));
    // Each byte of a slow sequence restarts the wait: an arrow key a byte
    // every 80 ms, and Home a byte every 95.
    EXPECT_EQ(describe(decode({{"\x1b", 0}, {"[", 80 * kMs}, {"B", 160 * kMs}}, 400 * kMs)), x(0x50));
    EXPECT_EQ(describe(decode({{"\x1b", 0}, {"[", 95 * kMs}, {"1", 190 * kMs}, {"~", 285 * kMs}}, 500 * kMs)), x(0x47));
    // A custom wait is honoured.
    KeyDecoder slow(500 * kMs);
    slow.feed(bytesOf("\x1b"), 0);
    EXPECT_FALSE(slow.take(400 * kMs));
    EXPECT_EQ(describe(*slow.take(500 * kMs)), c(27));
}

// ESCDELAY as ncurses reads it, in milliseconds; what is no number gives the
// default, and a wait so long that Esc would seem dead is cut to a second.
TEST(KeyDecoder, EscapeWaitFromEscdelay) {
    const struct {
        const char* escdelay;
        std::int64_t nanos;
    } cases[] = {
        {nullptr, kDefaultEscapeWaitNanos},
        {"", kDefaultEscapeWaitNanos},
        {"0", 0},
        {"25", 25 * kMs},
        {"0250", 250 * kMs},
        {"1000", 1000 * kMs},
        {"1001", kLongestEscapeWaitNanos},
        {"99999999999999999999999999", kLongestEscapeWaitNanos},
        {"-5", kDefaultEscapeWaitNanos},
        {"+5", kDefaultEscapeWaitNanos},
        {" 50", kDefaultEscapeWaitNanos},
        {"50ms", kDefaultEscapeWaitNanos},
        {"0x10", kDefaultEscapeWaitNanos},
        {"1e3", kDefaultEscapeWaitNanos},
    };
    for (const auto& test : cases) EXPECT_EQ(escapeWaitNanosFor(test.escdelay), test.nanos) << (test.escdelay ? test.escdelay : "(unset)");
}

// Keys decoded while 15 wait are lost whole, escape sequences too, as a PC
// keyboard buffer loses them, and a prefix the wait completes is judged as
// the buffer was when it came. Esc is never lost: one that finds the buffer
// full takes the newest key's place, and one held back for the wait joins
// the keys as soon as the wait is over, so it is taken fifteenth at most.
TEST(KeyDecoder, KeysThatFindTheKeyboardBufferFullAreLostButEscIsNot) {
    const std::string spaces(100, ' ');
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::int64_t>> reads;
        int takenAtOnce;  // keys taken right after the first read
        std::string then;
    } cases[] = {
        {"keys after a full buffer", {{spaces + "\x1b[Aq", 0}, {"\x1b[Bz", 30 * kMs}}, 1, "\x1b[B"},
        {"Esc into a full buffer", {{spaces + "\x1b[A\x1b", 0}}, 0, "\x1b"},
        {"Esc after a key taken", {{spaces + "\x1b", 0}}, 1, "\x1b"},
        {"Esc in a read of its own", {{spaces, 0}, {"\x1b", 30 * kMs}}, 0, "\x1b"},
        {"kitty's Esc into a full buffer", {{spaces + "\x1b[27u", 0}}, 0, "\x1b"},
        {"Alt+[ completed by the wait is lost", {{spaces + "\x1b[", 0}}, 1, ""},
    };
    for (const auto& test : cases) {
        KeyDecoder decoder;
        std::vector<PolledKey> keys;
        for (std::size_t i = 0; i < test.reads.size(); ++i) {
            decoder.feed(bytesOf(test.reads[i].first), test.reads[i].second);
            EXPECT_EQ(decoder.keysReady(), 15u) << test.name << ", read " << i;
            for (int n = 0; i == 0 && n < test.takenAtOnce; ++n) keys.push_back(*decoder.take(0));
        }
        while (auto key = decoder.take(1000 * kMs)) keys.push_back(*key);
        const std::vector<PolledKey> last = decode({{test.then, 0}}, 1000 * kMs);
        const std::size_t spacesTaken = last.empty() ? 15 : 14 + static_cast<std::size_t>(test.takenAtOnce);
        ASSERT_EQ(keys.size(), spacesTaken + last.size()) << test.name << ": " << describe(keys);
        for (std::size_t i = 0; i < spacesTaken; ++i) EXPECT_EQ(describe(keys[i]), c(' ')) << test.name << ", key " << i;
        if (!last.empty()) {
            EXPECT_EQ(describe(keys.back()), describe(last.front())) << test.name;
        }
    }
}

// Replies as short words: the marker, the final and the text.
std::string describe(const TerminalReply& reply) {
    const bool string = reply.kind != TerminalReply::Kind::Control;
    std::string text(reply.kind == TerminalReply::Kind::Graphics ? "G[" : string ? "D[" : "R");
    if (reply.marker) text += reply.marker;
    text += reply.text;
    text += string ? ']' : reply.final;
    return text;
}

// The terminal's answers come in the keys' stream: each is taken out whole,
// however the reads split it, and handed out apart from the keys typed
// before, between and after them, which all still count (Esc too, typed
// just before an answer). What only looks like an answer stays a key or
// noise.
TEST(KeyDecoder, RepliesAreTakenOutWholeAndKeysAroundThemKept) {
    const std::string da1 = "\x1b[?62;1;2;4;6;9;15;18;21;22;28;29;52c";  // longer than any key
    const struct {
        const char* name;
        std::string bytes;
        std::string keys, replies;
    } cases[] = {
        {"status report", "\x1b[0n", "", "R0n"},
        {"status reports with keys between", "a\x1b[0nb\x1b[A\x1b[0n\x1b[3nc", seq({c('a'), c('b'), x(0x48), c('c')}), "R0n R0n R3n"},
        {"Esc typed just before the answer", "\x1b\x1b[0n", c(27), "R0n"},
        {"device attributes, any number of them", da1 + "\x1b[>1;10;0c", "", "R?62;1;2;4;6;9;15;18;21;22;28;29;52c R>1;10;0c"},
        {"cell and text area sizes", "\x1b[6;16;8t\x1b[4;400;640t", "", "R6;16;8t R4;400;640t"},
        {"graphics attributes", "\x1b[?1;0;256S\x1b[?2;3;0S", "", "R?1;0;256S R?2;3;0S"},
        {"graphics reply", "q\x1b_Gi=31;OK\x1b\\z", seq({c('q'), c('z')}), "G[i=31;OK]"},
        {"F4 and Ctrl+F3 are keys, not replies", "\x1b[1;2S\x1b[1;5R", seq({x(0x57), x(0x60)}), ""},
        {"Alt+_ is a key", "\x1b_\x1b_x", seq({x(0x82), x(0x82), c('x')}), ""},
        {"a graphics reply cut by another Esc is no reply", "\x1b_Gi=1\x1b[A", seq({c('_'), c('G'), c('i'), c('='), c('1'), x(0x48)}), ""},
        {"a setting, a capability and the version asked", "\x1bP1$r0;38:2::170:85:0m\x1b\\a\x1bP0+r\x1b\\\x1bP>|XTerm(379)\x1b\\", c('a'),
         "D[1$r0;38:2::170:85:0m] D[0+r] D[>|XTerm(379)]"},
        {"Esc typed just before a device control reply", "\x1b\x1bP1$r0m\x1b\\", c(27), "D[1$r0m]"},
        {"Alt+P is a key", "\x1bP\x1bPx", seq({x(0x19), x(0x19), c('x')}), ""},
    };
    for (const auto& test : cases) {
        for (std::size_t split = 0; split < test.bytes.size(); ++split) {
            KeyDecoder decoder;
            decoder.expectReplies(true);
            std::vector<PolledKey> keys;
            std::string replies;
            const auto takeAll = [&](std::int64_t at) {
                while (auto key = decoder.take(at)) keys.push_back(*key);
                while (auto reply = decoder.takeReply()) {
                    if (!replies.empty()) replies += ' ';
                    replies += describe(*reply);
                }
            };
            if (split > 0) {
                decoder.feed(bytesOf(test.bytes.substr(0, split)), 0);
                takeAll(0);
            }
            decoder.feed(bytesOf(test.bytes.substr(split)), 10 * kMs);
            takeAll(10 * kMs);
            takeAll(2000 * kMs);
            EXPECT_EQ(describe(keys), test.keys) << test.name << ", split at " << split;
            EXPECT_EQ(replies, test.replies) << test.name << ", split at " << split;
            EXPECT_FALSE(decoder.holdingPrefix()) << test.name;
        }
    }
    // A reply's parameters as numbers.
    KeyDecoder decoder;
    decoder.feed(bytesOf(da1 + "\x1b[6;;8:2t"), 0);
    EXPECT_EQ(decoder.takeReply()->numbers(), (std::vector<long>{62, 1, 2, 4, 6, 9, 15, 18, 21, 22, 28, 29, 52}));
    EXPECT_EQ(decoder.takeReply()->numbers(), (std::vector<long>{6, 0, 8}));
}

// While answers are awaited, a reply whose rest comes later than the escape
// wait (a link slow both ways) still comes whole, and typing counts only
// bytes that are no reply; a lone Esc is still the Esc key after the escape
// wait. Replies never take the keyboard buffer's room, and a full buffer
// never loses one.
TEST(KeyDecoder, AwaitedRepliesWaitLongerAndNeverCountAsTyping) {
    KeyDecoder decoder;
    decoder.expectReplies(true);
    decoder.feed(bytesOf("\x1b[0"), 0);
    EXPECT_FALSE(decoder.take(500 * kMs));
    decoder.feed(bytesOf("n"), 600 * kMs);
    EXPECT_FALSE(decoder.take(600 * kMs));
    EXPECT_EQ(describe(*decoder.takeReply()), "R0n");
    EXPECT_EQ(decoder.typedBytes(), 0u);
    decoder.feed(bytesOf("\x1b"), 700 * kMs);
    EXPECT_EQ(describe(*decoder.take(800 * kMs)), c(27));
    EXPECT_EQ(decoder.typedBytes(), 1u);
    // Given up at last: what came is keys of its own, as when none is awaited.
    decoder.feed(bytesOf("\x1b[0"), 900 * kMs);
    EXPECT_FALSE(decoder.take(1800 * kMs));
    EXPECT_EQ(describe(*decoder.take(1900 * kMs)), c('['));
    EXPECT_EQ(decoder.typedBytes(), 4u);

    KeyDecoder full;
    full.feed(bytesOf(std::string(20, ' ') + "\x1b[0n\x1b[0n"), 0);
    EXPECT_EQ(full.keysReady(), 15u);
    EXPECT_EQ(describe(*full.takeReply()), "R0n");
    EXPECT_EQ(describe(*full.takeReply()), "R0n");
    EXPECT_EQ(full.typedBytes(), 20u);
}

TEST(KeyDecoder, KeysWaitTheirTurnAndClearForgetsThem) {
    KeyDecoder decoder;
    decoder.feed(bytesOf("ab\x1b[A\x1b"), 0);
    EXPECT_EQ(decoder.keysReady(), 3u);
    EXPECT_EQ(describe(*decoder.take(0)), c('a'));
    EXPECT_EQ(decoder.keysReady(), 2u);
    decoder.clear();
    EXPECT_FALSE(decoder.take(100 * kMs));
    EXPECT_FALSE(decoder.holdingPrefix());
}

}  // namespace
}  // namespace leafshow
