#include "core/quoting.h"

#include <gtest/gtest.h>

namespace leafshow {
namespace {

// What a message shows of a user's text: one line, nothing a terminal acts
// on, and the text again when pasted into a shell.
TEST(Quoting, UserTextIsOneLineWithNothingRawForTheTerminal) {
    struct Case {
        std::string_view text, shown;
    } const cases[] = {
        {"show.png", "'show.png'"},
        {"", "''"},
        {"it's", "'it'\\''s'"},
        {"--bogus\x1b[31m", "'--bogus'$'\\033''[31m'"},
        {"5\n", "'5'$'\\n'"},
        {"\t\r5", "$'\\t\\r''5'"},
        {"k\xc3\xa4yt\xc3\xb6 \xe2\x96\x91", "'k\xc3\xa4yt\xc3\xb6 \xe2\x96\x91'"},                  // UTF-8 stays
        {"\u009b2J", "$'\\302\\233''2J'"},                                                           // a C1 CSI, as UTF-8
        {"\xff\xc3(\xe0\x80\x80\xed\xa0\x80", "$'\\377\\303''('$'\\340\\200\\200\\355\\240\\200'"},  // not UTF-8
        {"\x7f", "$'\\177'"},
    };
    for (const Case& c : cases) EXPECT_EQ(quoted(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace leafshow
