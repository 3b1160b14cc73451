// The built-in content, read the way start-up reads it: 44 ramp numbers, 21
// picture lines, then text items up to the single blank. The checks work on
// what the reader hands out, and the stored records are held against it.
#include "content/content_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace leafshow {
namespace {

constexpr std::size_t kRecordCount = 67;
constexpr std::size_t kRampItems = 44;
constexpr std::size_t kPictureLines = 21;
constexpr std::size_t kPictureWidth = 40;
constexpr std::size_t kFirstPictureRecord = 5;
constexpr std::size_t kFirstTextRecord = 26;
constexpr std::size_t kTextItems = 41;
constexpr std::size_t kUnclosedRecord = 51;
constexpr std::size_t kFirstMessageItem = 5;  // text items 5..38 are the message
constexpr std::size_t kMessageItems = 34;

const std::string kBlankLine(42, ' ');

// What the three start-up steps take from the stream, and how it stands after.
struct ReadBack {
    std::vector<float> ramp;
    std::vector<std::string> picture;
    std::vector<std::string> text;
    std::optional<Fault> faultDuringStartUp;
    bool usedUpAfterStartUp = false;
    std::optional<std::string> readPastEnd;
    std::optional<Fault> faultPastEnd;
    bool usedUpPastEnd = false;
};

ReadBack readBuiltinContent() {
    ContentStream stream(builtinContentRecords());
    ReadBack r;
    for (std::size_t i = 0; i < kRampItems; ++i) {
        const std::optional<float> v = stream.readNumber();
        if (!v) break;
        r.ramp.push_back(*v);
    }
    for (std::size_t k = 0; k < kPictureLines && !stream.fault(); ++k) {
        const std::optional<std::string> line = stream.readText();
        if (!line) break;
        r.picture.push_back(*line);
    }
    while (!stream.fault()) {
        const std::optional<std::string> item = stream.readText();
        if (!item) break;
        r.text.push_back(*item);
        if (*item == " ") break;
    }
    r.faultDuringStartUp = stream.fault();
    r.usedUpAfterStartUp = stream.usedUp();
    r.readPastEnd = stream.readText();
    r.faultPastEnd = stream.fault();
    r.usedUpPastEnd = stream.usedUp();
    return r;
}

const ReadBack& content() {
    static const ReadBack r = readBuiltinContent();
    return r;
}

// The text the scroller runs through: all text items joined, terminator included.
std::string scrollText() {
    std::string all;
    for (const std::string& item : content().text) all += item;
    return all;
}

std::string faultText(const std::optional<Fault>& f) { return f ? f->message + " at " + f->where : "no fault"; }

// Letters of a word written with a blank between each two of them.
bool isSpacedCapitals(std::string_view s, std::size_t letters) {
    if (s.size() != 2 * letters - 1) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool ok = i % 2 == 0 ? (s[i] >= 'A' && s[i] <= 'Z') : s[i] == ' ';
        if (!ok) return false;
    }
    return true;
}

TEST(BuiltinContentTest, StartUpReadsUseTheStreamUpExactly) {
    const ReadBack& r = content();
    EXPECT_FALSE(r.faultDuringStartUp) << faultText(r.faultDuringStartUp);

    // Glyph and attribute pairs: the field's 13 (black, blue, red on blue,
    // light magenta on red), then the leaf's 9 greens.
    const std::vector<float> pairs = {
        32,  0,  176, 1,  177, 1,  178, 1,  219, 1,  176, 20, 177, 20, 178, 20, 219, 20, 176, 77, 177, 77,
        178, 77, 219, 77, 219, 10, 178, 42, 177, 42, 176, 42, 32,  42, 178, 2,  177, 2,  176, 2,  32,  2,
    };
    EXPECT_EQ(r.ramp, pairs);

    EXPECT_EQ(r.picture.size(), kPictureLines);
    ASSERT_EQ(r.text.size(), kTextItems);
    EXPECT_EQ(r.text.back(), " ");
    // The single-blank terminator is the stream's last item...
    EXPECT_TRUE(r.usedUpAfterStartUp);
    // ...so one more read runs out of data.
    EXPECT_FALSE(r.readPastEnd);
    ASSERT_TRUE(r.faultPastEnd);
    EXPECT_EQ(r.faultPastEnd->message, kOutOfData);
    EXPECT_TRUE(r.usedUpPastEnd);
}

TEST(BuiltinContentTest, RecordsHoldTheirItemsInTheirStoredForm) {
    const ContentRecords records = builtinContentRecords();
    ASSERT_EQ(records.size(), kRecordCount);
    const std::array<std::string_view, 5> numbers = {
        " 32,0, 176,1, 177,1, 178,1, 219,1",      " 176,20, 177,20, 178,20, 219,20",
        " 176,77, 177,77, 178,77, 219,77",        " 219,&h0a, 178,&h2a, 177,&h2a, 176,&h2a, 32,&h2a",
        " 178,&h02, 177,&h02, 176,&h02, 32,&h02",
    };
    for (std::size_t k = 0; k < numbers.size(); ++k) EXPECT_EQ(records[k], numbers[k]) << "record " << k;

    // Every other record is a blank, a double quote, its item and a closing
    // double quote; one is left open and its item runs to the end of the record.
    const ReadBack& r = content();
    ASSERT_EQ(r.picture.size(), kPictureLines);
    ASSERT_EQ(r.text.size(), kTextItems);
    for (std::size_t k = kFirstPictureRecord; k < kRecordCount; ++k) {
        const std::string& item = k < kFirstTextRecord ? r.picture[k - kFirstPictureRecord] : r.text[k - kFirstTextRecord];
        const std::string expected = " \"" + item + (k == kUnclosedRecord ? "" : "\"");
        EXPECT_EQ(records[k], expected) << "record " << k;
        EXPECT_EQ(item.find('"'), std::string::npos) << "record " << k;
        if (k < kFirstTextRecord) {
            EXPECT_EQ(records[k].size(), 43u) << "record " << k;
        }
    }
}

TEST(BuiltinContentTest, PictureIsTheLeafWithinItsBounds) {
    const std::vector<std::string>& lines = content().picture;
    ASSERT_EQ(lines.size(), kPictureLines);

    std::size_t leaf = 0, outline = 0;
    std::array<std::size_t, kPictureLines> extent{};
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string& line = lines[k];
        SCOPED_TRACE("picture line " + std::to_string(k) + ": [" + line + "]");
        ASSERT_EQ(line.size(), kPictureWidth);
        for (std::size_t c = 0; c < line.size(); ++c) {
            const char ch = line[c];
            EXPECT_TRUE(ch == ' ' || ch == '.' || ch == '*') << "column " << c;
            if (ch == ' ') continue;
            EXPECT_GE(c, 5u);
            EXPECT_LE(c, 33u);
            leaf += ch == '*';
            outline += ch == '.';
        }
        const std::size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos) extent[k] = line.find_last_not_of(' ') - first + 1;
    }
    EXPECT_EQ(leaf, 106u);
    EXPECT_EQ(outline, 138u);

    // The middle leaflet's tip and the stem's end are single outline cells.
    EXPECT_EQ(lines[0], std::string(18, ' ') + "." + std::string(21, ' '));
    EXPECT_EQ(lines[20], std::string(20, ' ') + "." + std::string(19, ' '));

    // The spreading leaflets make lines 9..11 wider than any other line.
    const std::size_t widest = *std::max_element(extent.begin() + 9, extent.begin() + 12);
    for (std::size_t k = 0; k < kPictureLines; ++k) {
        if (k < 9 || k > 11) {
            EXPECT_LT(extent[k], widest) << "picture line " << k;
        }
    }
}

TEST(BuiltinContentTest, ScrollTextOpensWithTitleAndSloganAndEndsInBlanks) {
    const std::vector<std::string>& text = content().text;
    ASSERT_EQ(text.size(), kTextItems);
    for (const std::size_t i : {0u, 2u, 4u, 39u}) EXPECT_EQ(text[i], kBlankLine) << "text item " << i;
    EXPECT_EQ(text[40], " ");

    // " -- T I T L E   W O R D --  ": words of 9 and 7 capitals.
    const std::string& title = text[1];
    ASSERT_EQ(title.size(), 42u) << "[" << title << "]";
    EXPECT_EQ(title.substr(0, 4), " -- ");
    EXPECT_TRUE(isSpacedCapitals(std::string_view(title).substr(4, 17), 9)) << "[" << title << "]";
    EXPECT_EQ(title.substr(21, 3), "   ");
    EXPECT_TRUE(isSpacedCapitals(std::string_view(title).substr(24, 13), 7)) << "[" << title << "]";
    EXPECT_EQ(title.substr(37), " --  ");

    // " 'FOUR WORDS IN CAPITALS' ", the slogan 29 characters long.
    const std::string& slogan = text[3];
    ASSERT_EQ(slogan.size(), 33u) << "[" << slogan << "]";
    EXPECT_EQ(slogan.substr(0, 2), " '");
    EXPECT_EQ(slogan.substr(31), "' ");
    std::size_t words = 0;
    bool inWord = false;
    for (const char c : slogan.substr(2, 29)) {
        EXPECT_TRUE((c >= 'A' && c <= 'Z') || c == ' ') << "[" << slogan << "]";
        if (c != ' ' && !inWord) ++words;
        inWord = c != ' ';
    }
    EXPECT_EQ(words, 4u);
    EXPECT_EQ(slogan.find("  "), std::string::npos) << "[" << slogan << "]";
    EXPECT_NE(slogan[2], ' ');
    EXPECT_NE(slogan[30], ' ');

    const std::string all = scrollText();
    EXPECT_EQ(all.size(), 4434u);
    EXPECT_EQ(all.find_first_not_of(' '), 43u);             // first 43 are blanks
    EXPECT_EQ(all.find_last_not_of(' '), all.size() - 45);  // last 44 are blanks
}

TEST(BuiltinContentTest, MessageItemsJoinIntoRunningText) {
    const std::vector<std::string>& text = content().text;
    ASSERT_EQ(text.size(), kTextItems);
    const std::size_t unclosed = kUnclosedRecord - kFirstTextRecord;

    std::string message;
    for (std::size_t i = kFirstMessageItem; i < kFirstMessageItem + kMessageItems; ++i) {
        const std::string& item = text[i];
        SCOPED_TRACE("record " + std::to_string(kFirstTextRecord + i) + ": [" + item + "]");
        EXPECT_GE(item.size(), 47u);
        EXPECT_LE(item.size(), 217u);
        ASSERT_GE(item.size(), 2u);
        // Items end with the blank that separates them from the next, save the
        // open one, which ends a sentence and runs straight into the next item.
        if (i == unclosed) {
            EXPECT_EQ(item.back(), '.');
        } else {
            EXPECT_EQ(item.back(), ' ');
            EXPECT_NE(item[item.size() - 2], ' ');
        }
        EXPECT_NE(item.front(), ' ');
        message += item;
    }
    EXPECT_EQ(message.size(), 4190u);
    EXPECT_EQ(message.find("  "), std::string::npos);

    // Blanks, ASCII letters and digits, a few marks, and the code page 437
    // letters 0x84 and 0x94; both of those must be there, already converted.
    const std::string all = scrollText();
    const std::string_view marks = "!',-.?";
    std::size_t aUmlauts = 0, oUmlauts = 0;
    for (std::size_t p = 0; p < all.size(); ++p) {
        const unsigned char c = static_cast<unsigned char>(all[p]);
        aUmlauts += c == 0x84;
        oUmlauts += c == 0x94;
        const bool ok = c == ' ' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        marks.find(static_cast<char>(c)) != std::string_view::npos || c == 0x84 || c == 0x94;
        EXPECT_TRUE(ok) << "byte " << static_cast<int>(c) << " at position " << p + 1;
    }
    EXPECT_GT(aUmlauts, 0u);
    EXPECT_GT(oUmlauts, 0u);
}

}  // namespace
}  // namespace leafshow
