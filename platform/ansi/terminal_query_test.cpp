#include "platform/ansi/terminal_query.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace leafshow {
namespace {

// What each terminal answered the whole batch, as it came: the first six
// and libvterm as Debian 12 has them (xterm 379, plain and started as a
// VT340 with 256 colour registers, kitty 0.26.5, mlterm 3.9.0, st 0.9, tmux
// 3.3a, libvterm 0.1.4), then answers other terminals give.
struct Terminal {
    const char* name;
    const char* term;
    std::string answers;
    PixelProtocol autoDraws;
    bool trueColour;
    std::optional<long> registers = std::nullopt;
    std::optional<PixelSize> largest = std::nullopt;
    std::optional<PixelSize> cell = std::nullopt;
    bool multiplexer = false;
    bool inverted = false;
};

TerminalAnswers answersOf(const std::string& bytes, bool* ended) {
    KeyDecoder decoder;
    decoder.expectReplies(true);
    decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    EXPECT_FALSE(decoder.take(0)) << "no key among the answers";
    TerminalAnswers answers;
    *ended = false;
    while (const auto reply = decoder.takeReply()) *ended = answers.take(*reply) || *ended;
    return answers;
}

// Each terminal's answers give what it draws: kitty's protocol in kitty,
// sixel where DA1 lists it, text elsewhere and inside tmux; 24-bit colour
// where it reads the colour back, or answers as mlterm and st do.
TEST(TerminalQuery, EachTerminalsAnswersSayWhatItDraws) {
    const Terminal terminals[] = {
        {"xterm", "xterm",
         "\x1b[?1;3S\x1b[?2;3S\x1bP1$r0;8;38:2::170:85:0m\x1b\\\x1b[>41;379;0c\x1bP>|XTerm(379)\x1b\\\x1b[?64;1;2;6;9;15;16;17;"
         "18;21;22;28c",
         PixelProtocol::None, true},
        {"xterm as a VT340", "xterm",
         "\x1b[?1;0;256S\x1b[?2;0;480;312S\x1bP1$r0;8;38:2::170:85:0m\x1b\\\x1b[>19;379;0c\x1bP>|XTerm(379)\x1b\\\x1b[?63;1;2;4;6;9;15;16;"
         "22;"
         "28c",
         PixelProtocol::Sixel, true, 256, PixelSize{480, 312}},
        {"an older xterm as a VT340", "xterm", "\x1b[?1;0;16S\x1bP>|XTerm(366)\x1b\\\x1b[?63;1;2;4;6;9;15;16;22;28c", PixelProtocol::Sixel,
         false, 16, std::nullopt, std::nullopt, false, true},
        {"kitty", "xterm-kitty",
         "\x1b_Gi=31;OK\x1b\\\x1b[6;20;9t\x1bP1$r38:2:170:85:0m\x1b\\\x1bP0+r524742\x1b\\\x1b[>1;4000;26c\x1bP>|kitty(0.26.5)\x1b\\\x1b[?"
         "62;c",
         PixelProtocol::Kitty, true, std::nullopt, std::nullopt, PixelSize{9, 20}},
        {"mlterm", "mlterm",
         "\x1b[?1;0;1024S\x1b[?1;3;0S\x1b[6;22;10t\x1bP1$r0:8m\x1b\\\x1bP0+r\x1b\\\x1b[>24;279;0c\x1b[?63;1;2;3;4;6;7;15;18;22;29c",
         PixelProtocol::Sixel, true, 1024, std::nullopt, PixelSize{10, 22}},
        {"st", "st-256color", "\x1b[?6c", PixelProtocol::None, true},
        {"the Linux console answers as st does", "linux", "\x1b[?6c", PixelProtocol::None, false},
        {"libvterm", "xterm-256color", "\x1bP1$r38:2:170:85:0m\x1b\\\x1b[>0;100;0c\x1b[?1;2c", PixelProtocol::None, true},
        {"tmux", "tmux-256color", "\x1b[>84;0;0c\x1bP>|tmux 3.3a\x1b\\\x1b[?1;2c", PixelProtocol::None, false, std::nullopt, std::nullopt,
         std::nullopt, true},
        {"tmux drawing sixel, which answers no graphics attributes", "tmux-256color", "\x1b[?1;2;4c", PixelProtocol::Sixel, false,
         std::nullopt, std::nullopt, std::nullopt, true},
        {"kitty's answer through a multiplexer counts for nothing", "screen", "\x1b_Gi=31;OK\x1b\\\x1b[?1;2c", PixelProtocol::None, false,
         std::nullopt, std::nullopt, std::nullopt, true},
        {"sixel with too few registers for the show", "xterm", "\x1b[?1;0;8S\x1b[?63;4c", PixelProtocol::None, false, 8},
        {"kitty refusing the query", "xterm-kitty", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;4c", PixelProtocol::Sixel, false},
    };
    for (const Terminal& t : terminals) {
        bool ended = false;
        const TerminalAnswers answers = answersOf(t.answers, &ended);
        EXPECT_TRUE(ended && answers.complete()) << t.name;
        EXPECT_EQ(choosePixelProtocol(TerminalDrawing::Auto, answers, t.multiplexer, true), t.autoDraws) << t.name;
        EXPECT_EQ(answers.trueColour(t.term), t.trueColour) << t.name;
        EXPECT_EQ(answers.colourRegisters(), t.registers) << t.name;
        EXPECT_EQ(answers.largestSixelPicture(), t.largest) << t.name;
        EXPECT_EQ(answers.cellSize(), t.cell) << t.name;
        EXPECT_EQ(answers.sixelDisplayModeInverted(), t.inverted) << t.name;
        // A protocol asked for is drawn whatever the answers; text where the
        // cell's size is unknown.
        EXPECT_EQ(choosePixelProtocol(TerminalDrawing::Kitty, answers, t.multiplexer, true), PixelProtocol::Kitty) << t.name;
        EXPECT_EQ(choosePixelProtocol(TerminalDrawing::Sixel, answers, t.multiplexer, false), PixelProtocol::Sixel) << t.name;
        EXPECT_EQ(choosePixelProtocol(TerminalDrawing::Text, answers, t.multiplexer, true), PixelProtocol::None) << t.name;
        EXPECT_EQ(choosePixelProtocol(TerminalDrawing::Auto, answers, t.multiplexer, false), PixelProtocol::None) << t.name;
    }

    // Nothing counts before DA1's answer, and nothing after it: a late answer
    // belongs to no question of this batch.
    bool ended = false;
    const TerminalAnswers silent = answersOf("\x1b_Gi=31;OK\x1b\\", &ended);
    EXPECT_FALSE(ended || silent.complete());
    TerminalAnswers late;
    late.take(TerminalReply{TerminalReply::Kind::Control, '?', 'c', "62"});
    late.take(TerminalReply{TerminalReply::Kind::Graphics, 0, 0, "i=31;OK"});
    EXPECT_EQ(choosePixelProtocol(TerminalDrawing::Auto, late, false, true), PixelProtocol::None);
}

// The batch asks what it is to ask and ends with DA1; inside a multiplexer
// it asks no string, which the multiplexer would pass to the terminal
// outside.
TEST(TerminalQuery, TheBatchEndsWithDeviceAttributes) {
    const std::string all = questionBatch({true, true, false});
    const std::string multiplexed = questionBatch({true, true, true});
    const std::string colours = questionBatch({false, true, false});
    for (const std::string* batch : {&all, &multiplexed, &colours}) EXPECT_EQ(batch->substr(batch->size() - 3), "\x1b[c");
    EXPECT_NE(all.find("\x1b_G"), std::string::npos);
    EXPECT_NE(all.find("\x1b[16t"), std::string::npos);
    EXPECT_NE(colours.find("\x1bP$qm"), std::string::npos);
    EXPECT_EQ(colours.find("\x1b_G"), std::string::npos);
    EXPECT_EQ(multiplexed.find("\x1b_"), std::string::npos);
    EXPECT_EQ(multiplexed.find("\x1bP"), std::string::npos);
    EXPECT_NE(multiplexed.find("\x1b[?1;1;0S"), std::string::npos);

    EXPECT_TRUE(insideMultiplexer("/tmp/tmux-0/default,1,0", nullptr, "xterm"));
    EXPECT_TRUE(insideMultiplexer(nullptr, "123.pts-0.host", "xterm"));
    EXPECT_TRUE(insideMultiplexer(nullptr, nullptr, "screen.xterm-256color"));
    EXPECT_FALSE(insideMultiplexer("", "", "xterm-256color"));
}

}  // namespace
}  // namespace leafshow
