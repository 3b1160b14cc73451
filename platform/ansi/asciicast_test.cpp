#include "platform/ansi/asciicast.h"

#include <gtest/gtest.h>

namespace leafshow {
namespace {

// TERM is whatever bytes the environment holds; the header stays JSON (plain
// ASCII here), with JSON's own characters and control bytes escaped.
TEST(Asciicast, HeaderCarriesAnyTermAsValidJson) {
    struct Case {
        std::string term, expected;
    };
    const Case cases[] = {
        {"xterm-256color", "\"TERM\": \"xterm-256color\""},
        {"xterm\xff\xc3", "\"TERM\": \"xterm??\""},               // not UTF-8
        {"t\xc3\xa4rm", "\"TERM\": \"t??rm\""},                    // UTF-8, still not ASCII
        {"a\"b\\c\x01", "\"TERM\": \"a\\\"b\\\\c\\u0001\""},
        {"", "\"TERM\": \"\""},
    };
    for (const Case& c : cases) {
        const std::string header = asciicastHeader(80, 25, 0, c.term);
        EXPECT_NE(header.find(c.expected), std::string::npos) << header;
        for (const char byte : header) EXPECT_LT(static_cast<unsigned char>(byte), 0x80) << header;
        EXPECT_EQ(header.find("timestamp"), std::string::npos);
    }
    // What the renderer sends, UTF-8 glyphs, goes into events as it is.
    EXPECT_EQ(asciicastEvent(1.5, 'o', "\x1b[0m\xe2\x96\x88\n"), "[1.500000, \"o\", \"\\u001b[0m\xe2\x96\x88\\n\"]\n");
}

}  // namespace
}  // namespace leafshow
