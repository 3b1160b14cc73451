/*
 * Runs ContentStream over small hand-written record lists and checks each item or fault that comes
 * back. A table of cases pairs records with a script of reads; one parameterized test plays each
 * script in order against a single stream, so later reads depend on where earlier ones left it. A
 * failing read is scripted as a value too, which lets a case go on past a fault. The table checks
 * only that a fault's place is not empty; its exact wording is pinned by a separate test at the
 * end.
 */
#include "content/content_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace leafshow {
namespace {

// One read: a number, a text item, or the fault it must stop with.
struct Read {
    // Picks the reader method to call, independently of what is expected, so a fault can be
    // scripted for either method.
    enum Kind { Number, Text } kind;
    // The mark is taken from the text itself, so an item that really starts with '!' cannot be
    // expected here: it would be taken for a fault.
    std::variant<float, std::string> expected;  // a value, or (as text) "!" + fault message
};

// Compared for exact equality later, which holds for small whole numbers because float represents
// them exactly.
Read number(float v) { return {Read::Number, v}; }
Read text(std::string v) { return {Read::Text, std::move(v)}; }
// Keeps kind Number while storing a string: the runner still calls readNumber, but finds a fault
// message instead of a float.
Read numberFault(const char* message) { return {Read::Number, std::string("!") + message}; }
Read textFault(const char* message) { return {Read::Text, std::string("!") + message}; }

struct ReaderCase {
    // Becomes part of the test's name, so it must be unique in the table and use only letters,
    // digits and underscores.
    const char* name;
    // Views of string literals, which outlive the test; the stream only keeps a span over this
    // vector.
    std::vector<std::string_view> records;
    std::vector<Read> reads;
};

class ReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTest, GivesItemsAndFaultsInStreamOrder) {
    const ReaderCase& c = GetParam();
    ContentStream stream(c.records);
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
        SCOPED_TRACE("read " + std::to_string(i));
        const Read& read = c.reads[i];
        // Null when a float is expected, hence the pointer test before the text is looked at.
        const std::string* wantedText = std::get_if<std::string>(&read.expected);
        const bool wantFault = wantedText && !wantedText->empty() && (*wantedText)[0] == '!';
        if (read.kind == Read::Number) {
            const std::optional<float> got = stream.readNumber();
            if (wantFault) {
                // ASSERT leaves the test at once, since after one wrong read the stream's position
                // no longer matches the rest of the script.
                ASSERT_FALSE(got.has_value());
            } else {
                // Reading the fault is sound here: each path on which a read returns nothing has
                // set one, and the message is built only when the assertion fails.
                ASSERT_TRUE(got.has_value()) << stream.fault()->message << " in " << stream.fault()->where;
                EXPECT_EQ(*got, std::get<float>(read.expected));
            }
        } else {
            const std::optional<std::string> got = stream.readText();
            if (wantFault) {
                ASSERT_FALSE(got.has_value());
            } else {
                ASSERT_TRUE(got.has_value()) << stream.fault()->message << " in " << stream.fault()->where;
                EXPECT_EQ(*got, *wantedText);
            }
        }
        if (wantFault) {
            ASSERT_TRUE(stream.fault().has_value());
            // Drops the '!' mark, leaving the bare message to compare.
            EXPECT_EQ(stream.fault()->message, wantedText->substr(1));
            EXPECT_FALSE(stream.fault()->where.empty());
        }
    }
}

// Cases worth tracing: &H2A is 2*16+10 = 42. In " 1,,2" the first read steps over one comma, so
// the second stands on the next comma, finds no digits and fails. In "a_fault_is_final" the 5 in
// the second record is not reached, because the fault from the first read stops the second before
// it looks at any record.
INSTANTIATE_TEST_SUITE_P(
    Streams, ReaderTest,
    ::testing::Values(
        ReaderCase{
            "hex_and_decimal", {" 219,&h0a, 178,&H2A, 32,&h02"}, {number(219), number(10), number(178), number(42), number(32), number(2)}},
        ReaderCase{"blanks_around_items_and_across_records", {" 176,20 , 177", "\t 9 "}, {number(176), number(20), number(177), number(9)}},
        ReaderCase{"quoted_text_keeps_blanks_commas_and_quotes",
                   {" \"                                          \"", " \" \"", " \"a, 'b' c\""},
                   {text(std::string(42, ' ')), text(" "), text("a, 'b' c")}},
        ReaderCase{"missing_closing_quote_runs_to_record_end",
                   {" \"Loppu. Ei, vaan\"", " \"rest, of it.", " \"next\""},
                   {text("Loppu. Ei, vaan"), text("rest, of it."), text("next")}},
        ReaderCase{"bare_text_ends_at_comma_and_drops_trailing_blanks", {" abc  , d e  "}, {text("abc"), text("d e")}},
        ReaderCase{"text_after_closing_quote", {" \"abc\"x"}, {textFault(kSyntaxError)}},
        ReaderCase{"quoted_item_as_number", {" \"12\""}, {numberFault(kSyntaxError)}},
        ReaderCase{"number_with_trailing_junk", {" 12x"}, {numberFault(kSyntaxError)}},
        ReaderCase{"hex_prefix_without_digits", {" &h"}, {numberFault(kSyntaxError)}},
        ReaderCase{"empty_number_item", {" 1,,2"}, {number(1), numberFault(kSyntaxError)}},
        ReaderCase{"past_the_last_record", {" 1"}, {number(1), textFault(kOutOfData)}},
        ReaderCase{"no_records", {}, {numberFault(kOutOfData)}},
        ReaderCase{"a_fault_is_final", {" x\"", " 5"}, {numberFault(kSyntaxError), numberFault(kSyntaxError)}}),
    [](const auto& test) { return std::string(test.param.name); });

// The three good reads bring the stream into the second record, just past its first comma.
TEST(ReaderFaultPlace, NamesRecordAndColumn) {
    const std::vector<std::string_view> records = {" 1, 2", " \"ok\" ,  3 4"};
    ContentStream stream(records);
    ASSERT_TRUE(stream.readNumber());
    ASSERT_TRUE(stream.readNumber());
    ASSERT_TRUE(stream.readText());
    ASSERT_FALSE(stream.readNumber());
    EXPECT_EQ(stream.fault()->message, kSyntaxError);
    // Records count from 0, columns from 1. The read takes the 3 at index 9, skips the blank and
    // meets the 4 at index 11 where a comma or the record's end must stand, so the column is 11+1
    // = 12: the place of the offending character, not the item's start.
    EXPECT_EQ(stream.fault()->where, "content record 1, column 12");
}

}  // namespace
}  // namespace leafshow
