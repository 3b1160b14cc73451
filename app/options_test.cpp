#include "app/options.h"

#include <gtest/gtest.h>

namespace leafshow {
namespace {

TEST(Options, AcceptsBothValueForms) {
    const auto parsed = parseOptions({"--headless", "--from", "7", "--to=2147483647", "--dump-screen=-", "--keys", "k.bin"});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<UsageError>(parsed).message;
    const Options& o = std::get<Options>(parsed);
    EXPECT_EQ(o.backend, Backend::Headless);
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

}  // namespace
}  // namespace leafshow
