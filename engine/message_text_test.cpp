#include "engine/message_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace leafshow {
namespace {

// The message as a reader gets it: the title, the slogan, then the text, in
// UTF-8, with none of the scroller's blanks around or between them.
TEST(MessageText, TheScrollersTextInParagraphs) {
    const auto parsed = messageParagraphs(builtinContentRecords());
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(parsed));
    const auto& paragraphs = std::get<std::vector<std::string>>(parsed);
    ASSERT_EQ(paragraphs.size(), 3u);
    EXPECT_EQ(paragraphs[0], "-- H U U M E E T O N   N U O R I S O --");  // spaced letters stay one paragraph
    EXPECT_EQ(paragraphs[1], "'KANNABIS ON PORTTI HUUMEISIIN'");
    EXPECT_EQ(paragraphs[2].rfind("Kannabiksen laillistamista ajava yhdistys", 0), 0u);
    EXPECT_NE(paragraphs[2].find("V\xc3\xa4ite kuulostaa"), std::string::npos);  // code page 437's ä, as UTF-8
    const std::string last = "sano ei kannabikselle!";
    EXPECT_EQ(paragraphs[2].compare(paragraphs[2].size() - last.size(), last.size(), last), 0);
    for (const std::string& paragraph : paragraphs) {
        EXPECT_EQ(paragraph.find("    "), std::string::npos);
        EXPECT_NE(paragraph.front(), ' ');
        EXPECT_NE(paragraph.back(), ' ');
    }
}

TEST(MessageText, DamagedContentIsItsFault) {
    const std::vector<std::string_view> records = {" 32,0, 176"};
    const auto parsed = messageParagraphs(records);
    ASSERT_TRUE(std::holds_alternative<Fault>(parsed));
    EXPECT_EQ(std::get<Fault>(parsed).message, kOutOfData);
}

}  // namespace
}  // namespace leafshow
