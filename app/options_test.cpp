#include "app/options.h"

#include <gtest/gtest.h>

namespace leafshow {
namespace {

TEST(Options, AcceptsBothValueForms) {
    const auto parsed = parseOptions({"--headless", "--from", "7", "--to=2147483647", "--dump-screen=-", "--keys", "k.bin"});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<UsageError>(parsed).message;
    const Options& o = std::get<Options>(parsed);
    EXPECT_EQ(o.host, Host::Headless);
    EXPECT_EQ(o.fromFrame, 7);
    EXPECT_EQ(o.toFrame, 2147483647);
    EXPECT_EQ(o.dumpScreen, "-");
    EXPECT_EQ(o.keys, "k.bin");
}

TEST(Options, RejectsBadCommandLines) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},        {"--to"},           {"--to", "0"},          {"--to", "2147483648"}, {"--to", "-5"},
        {"--to", "1e3"},    {"--to", ""},       {"--from=9", "--to=8"}, {"--headless=yes"},     {"frames"},
        {"--colors", "8"},  {"--scale", "9"},   {"--scale=0"},          {"--dump-screen="},     {"-x"},
        {"--narrow", "--wide"},
    };
    for (const auto& args : bad) {
        const auto parsed = parseOptions(args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << args[0];
        EXPECT_FALSE(std::get<UsageError>(parsed).message.empty());
    }
}

// A number reads the same whatever its leading zeros; its range is that of
// the value, not of the digits.
TEST(Options, NumbersIgnoreLeadingZeros) {
    const struct {
        std::vector<std::string> args;
        std::int64_t from, to;
        std::optional<int> scale;
    } accepted[] = {
        {{"--from", "0000000001", "--to", "00000000002"}, 1, 2, std::nullopt},
        {{"--from=00000000000000000000000000000007", "--to", "0002147483647"}, 7, 2147483647, std::nullopt},
        {{"--window", "--scale", "0008"}, 1, 0, 8},
    };
    for (const auto& c : accepted) {
        const auto parsed = parseOptions(c.args);
        ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << c.args[1] << ": " << std::get<UsageError>(parsed).message;
        const Options& o = std::get<Options>(parsed);
        EXPECT_EQ(o.fromFrame, c.from);
        if (c.to != 0) {
            EXPECT_EQ(o.toFrame, c.to);
        }
        EXPECT_EQ(o.scale, c.scale);
    }
    const std::vector<std::vector<std::string>> refused = {
        {"--to", "00000000000"}, {"--to", "0002147483648"}, {"--to", "99999999999999999999999"}, {"--window", "--scale", "009"},
        {"--window", "--scale", "000"},
    };
    for (const auto& args : refused) EXPECT_TRUE(std::holds_alternative<UsageError>(parseOptions(args))) << args.back();
}

}  // namespace
}  // namespace leafshow
