/*
 * Feeds argument lists to parseOptions and looks at which half of the returned variant comes back.
 * Accepted lines are compared by the fields they set in Options; for most refused ones the start
 * of the UsageError message is compared too. Most tests walk a table in which each row is a fresh
 * parse, so rows share no state and their order does not matter. Where the screensaver's window
 * could matter to the expected result, the two-argument form passes the Environment explicitly;
 * the one-argument form reads the process's own.
 */
#include "app/options.h"

#include <gtest/gtest.h>

namespace leafshow {
namespace {

// 2147483647 is the largest frame number --to takes; the table of refusals below holds its
// neighbour 2147483648, so the two together pin the upper bound. The "-" after --dump-screen= must
// be kept as it is, not taken for an option.
TEST(Options, AcceptsBothValueForms) {
    const auto parsed = parseOptions({"--headless", "--from", "7", "--to=2147483647", "--dump-screen=-", "--keys", "k.bin"});
    // std::get throws when the variant holds the other type. The assertion leaves the test before
    // the next line can do so, and the streamed message is evaluated only on failure, when a
    // UsageError is there to read.
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<UsageError>(parsed).message;
    const Options& o = std::get<Options>(parsed);
    EXPECT_EQ(o.host, Host::Headless);
    EXPECT_EQ(o.fromFrame, 7);
    // toFrame is optional, and an empty one never equals a number, so this also proves that --to
    // was recorded.
    EXPECT_EQ(o.toFrame, 2147483647);
    EXPECT_EQ(o.dumpScreen, "-");
    EXPECT_EQ(o.keys, "k.bin");
}

// Each refusal names the option and what is wrong with it, so a row holds
// the part of the message that a wrong check (a range narrowed, a clash
// lost) would change.
TEST(Options, RejectsBadCommandLines) {
    // The expected text follows what was typed: --colours=24-bit is refused under that spelling,
    // not as --colors. For two options that clash, the order matters as well: --narrow --wide
    // names --narrow first and the reverse names --wide, while --headless --window names --window.
    const struct {
        std::vector<std::string> args;
        // The beginning of the message, not all of it, so advice after it can change without
        // touching the row.
        const char* problem;
    } bad[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--to"}, "--to needs a value"},
        {{"--to", "0"}, "--to needs a whole number from 1 to 2147483647, not '0'"},
        {{"--to", "2147483648"}, "--to needs a whole number from 1 to 2147483647, not '2147483648'"},
        {{"--to", "-5"}, "--to needs a whole number from 1 to 2147483647, not '-5'"},
        {{"--to", "1e3"}, "--to needs a whole number from 1 to 2147483647, not '1e3'"},
        {{"--to", ""}, "--to needs a whole number from 1 to 2147483647, not ''"},
        {{"--from=9", "--to=8"}, "--from 9 is after --to 8"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"frames"}, "unexpected argument 'frames'"},
        {{"--colors", "8"}, "--colors needs 16, 256 or 24bit, not '8'"},
        {{"--colours=24-bit"}, "--colours needs 16, 256 or 24bit, not '24-bit'"},
        {{"--draw", "pixels"}, "--draw needs text, kitty, sixel or auto, not 'pixels'"},
        {{"--scale", "9"}, "--scale needs a whole number from 1 to 8, not '9'"},
        {{"--scale=0"}, "--scale needs a whole number from 1 to 8, not '0'"},
        {{"--dump-screen="}, "--dump-screen needs a file name"},
        {{"-x"}, "unknown option '-x'"},
        {{"--narrow", "--wide"}, "--narrow cannot be used with --wide"},
        {{"--wide", "--narrow"}, "--wide cannot be used with --narrow"},
        {{"--to", "5", "--to", "6"}, "--to can be given only once"},
        {{"--colors", "16", "--colours", "256"}, "--colours can be given only once (--colors is the same option)"},
        {{"--headless", "--window"}, "--window cannot be used with --headless (the show plays in one place at a time)"},
        {{"--keys", "k"}, "--keys does not apply to the terminal (only to --headless; in the terminal, redirect standard input)"},
        {{"--headless", "--to", "5", "--narrow"}, "--narrow does not apply to --headless without --record"},
        {{"--headless", "--to", "5", "--png", "-", "--gif", "-"}, "--gif - clashes with --png -"},
        {{"--record", "-"}, "--record - does not apply to the terminal"},
    };
    // The empty braces give an Environment with a null screensaverWindow, so a variable set where
    // the tests run cannot change a result.
    for (const auto& c : bad) {
        const auto parsed = parseOptions(c.args, {});
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << c.problem;
        // With a start position of 0, rfind can match only at the very beginning: it returns 0
        // when the message starts with the expected text and npos otherwise, even if the text
        // occurs later.
        EXPECT_EQ(std::get<UsageError>(parsed).message.rfind(c.problem, 0), 0u) << std::get<UsageError>(parsed).message;
    }
}

// "--" ends the options: what comes before counts, and since the program
// takes no other arguments, whatever follows it is unexpected, even a
// spelling of an option. An option's value may be "--" itself.
TEST(Options, DoubleDashEndsTheOptions) {
    const auto plain = parseOptions({"--"});
    ASSERT_TRUE(std::holds_alternative<Options>(plain)) << std::get<UsageError>(plain).message;
    EXPECT_EQ(std::get<Options>(plain).host, Host::Terminal);
    const auto headless = parseOptions({"--headless", "--to=5", "--"});
    ASSERT_TRUE(std::holds_alternative<Options>(headless)) << std::get<UsageError>(headless).message;
    EXPECT_EQ(std::get<Options>(headless).toFrame, 5);
    // The first "--" is consumed as the file name for --png, and only the second ends the options.
    // Were the first taken as the end, the second would be an unexpected argument.
    const auto named = parseOptions({"--headless", "--to", "5", "--png", "--", "--"});
    ASSERT_TRUE(std::holds_alternative<Options>(named)) << std::get<UsageError>(named).message;
    EXPECT_EQ(std::get<Options>(named).png, "--");

    // Ending the options does not skip the checks on the line as a whole: --headless followed by
    // "--" is still refused for having no end. In "-- --" only the first is the terminator, and in
    // "--to --" the value is taken first and then fails as a number.
    const struct {
        std::vector<std::string> args;
        const char* problem;
    } refused[] = {
        {{"--", "--help"}, "unexpected argument '--help'"},
        {{"--", "--"}, "unexpected argument '--'"},
        {{"--to", "5", "--", "frames"}, "unexpected argument 'frames'"},
        {{"--", "-"}, "unexpected argument '-'"},
        {{"--to", "--"}, "--to needs a whole number from 1 to 2147483647, not '--'"},
        {{"--headless", "--"}, "--headless without --to or --keys never ends"},
    };
    for (const auto& c : refused) {
        const auto parsed = parseOptions(c.args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << c.problem;
        EXPECT_EQ(std::get<UsageError>(parsed).message.rfind(c.problem, 0), 0u) << std::get<UsageError>(parsed).message;
    }
}

// A number reads the same whatever its leading zeros; its range is that of
// the value, not of the digits.
TEST(Options, NumbersIgnoreLeadingZeros) {
    // "0008" must give 8, so a leading zero does not switch to octal, where 8 is no digit. The
    // long --from value has more digits than a 64-bit integer can need, yet is still 7.
    const struct {
        std::vector<std::string> args;
        // A 0 in the second field means that toFrame is not compared; it cannot be mistaken for an
        // expected value, since frames start at 1.
        std::int64_t from, to;
        std::optional<int> scale;
    } accepted[] = {
        {{"--from", "0000000001", "--to", "00000000002"}, 1, 2, std::nullopt},
        {{"--from=00000000000000000000000000000007", "--to", "0002147483647"}, 7, 2147483647, std::nullopt},
        {{"--window", "--scale", "0008"}, 1, 0, 8},
    };
    for (const auto& c : accepted) {
        const auto parsed = parseOptions(c.args);
        // The failure text reads the second argument, so every row here needs at least two.
        ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << c.args[1] << ": " << std::get<UsageError>(parsed).message;
        const Options& o = std::get<Options>(parsed);
        EXPECT_EQ(o.fromFrame, c.from);
        if (c.to != 0) {
            EXPECT_EQ(o.toFrame, c.to);
        }
        EXPECT_EQ(o.scale, c.scale);
    }
    // Both ends of the ranges, with zeros in front: all zeros is 0, below the minimum of 1, and
    // "009" is 9, above the largest scale of 8. The row of nines does not fit in 64 bits and must
    // be refused rather than wrap round to some valid number.
    const std::vector<std::vector<std::string>> refused = {
        {"--to", "00000000000"},        {"--to", "0002147483648"},      {"--to", "99999999999999999999999"},
        {"--window", "--scale", "009"}, {"--window", "--scale", "000"},
    };
    // Only the refusal is checked, not its wording. The offending value is last in each row, so
    // that is what a failure prints.
    for (const auto& args : refused) EXPECT_TRUE(std::holds_alternative<UsageError>(parseOptions(args))) << args.back();
}

// --window draws into the window --window-id names, else into the one a
// desktop screensaver names in the environment; anywhere else the
// environment changes nothing. An id is read as the command line reads it
// wherever it comes from.
TEST(Options, WindowToDrawInto) {
    // 0x1FFFFFFF is the largest id with the top three bits clear. When both sources name a window,
    // the command line wins: 12 is kept over 0x400007. Without --window the variable is not even
    // checked, so "junk" does no harm to a headless run.
    const struct {
        std::vector<std::string> args;
        // Null stands for an unset variable.
        const char* environment;
        std::optional<std::uint32_t> windowId;
    } accepted[] = {
        {{"--window", "--window-id", "0x1a00003"}, nullptr, 0x1A00003},
        {{"--window", "--window-id=0X1FFFFFFF"}, nullptr, 0x1FFFFFFF},
        {{"--window", "--window-id", "0004194307"}, nullptr, 4194307},
        {{"--window"}, "0x400007", 0x400007},
        {{"--window", "--window-id", "12"}, "0x400007", 12},
        {{"--window"}, "", std::nullopt},
        {{}, "0x400007", std::nullopt},
        {{"--headless", "--to", "1"}, "junk", std::nullopt},
    };
    for (const auto& c : accepted) {
        const auto parsed = parseOptions(c.args, {c.environment});
        ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<UsageError>(parsed).message;
        EXPECT_EQ(std::get<Options>(parsed).windowId, c.windowId) << (c.environment ? c.environment : "(unset)");
    }
    // A screensaver's window has its size: a --scale in the command it runs is let be.
    const auto scaled = parseOptions({"--window", "--scale", "3"}, {"0x400007"});
    ASSERT_TRUE(std::holds_alternative<Options>(scaled));
    // The scale is emptied, not just left unused. This holds for an id from the environment; typed
    // as --window-id, the same pairing is an error, as the rows below show.
    EXPECT_EQ(std::get<Options>(scaled).scale, std::nullopt);

    // 0x20000000 is one past the largest id and sets the lowest of the three reserved bits. "1a"
    // fails because hexadecimal digits count only after 0x, and "0x" because no digit follows. A
    // bad id from the environment is reported under the variable's name, since the user typed no
    // option to blame.
    const struct {
        std::vector<std::string> args;
        const char* environment;
        const char* problem;
    } refused[] = {
        {{"--window", "--window-id", "0"}, nullptr, "--window-id needs an X11 window id"},
        {{"--window", "--window-id", "0x"}, nullptr, "--window-id needs"},
        {{"--window", "--window-id", "0x20000000"}, nullptr, "--window-id needs"},
        {{"--window", "--window-id", "99999999999999999999"}, nullptr, "--window-id needs"},
        {{"--window", "--window-id", "-5"}, nullptr, "--window-id needs"},
        {{"--window", "--window-id", "1a"}, nullptr, "--window-id needs"},
        {{"--window", "--window-id", "0x1g"}, nullptr, "--window-id needs"},
        {{"--window", "--window-id", "5", "--scale", "2"}, nullptr, "--window-id cannot be used with --scale"},
        {{"--window", "--scale", "2", "--window-id", "5"}, nullptr, "--scale cannot be used with --window-id"},
        {{"--window-id", "5"}, nullptr, "--window-id does not apply to the terminal"},
        {{"--window"}, "0x", "XSCREENSAVER_WINDOW must hold an X11 window id (decimal, or hexadecimal after 0x), not '0x'"},
        {{"--window"}, "window", "XSCREENSAVER_WINDOW must hold"},
    };
    for (const auto& c : refused) {
        const auto parsed = parseOptions(c.args, {c.environment});
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << c.problem;
        EXPECT_EQ(std::get<UsageError>(parsed).message.rfind(c.problem, 0), 0u) << std::get<UsageError>(parsed).message;
    }
}

}  // namespace
}  // namespace leafshow
