#include "platform/ansi/terminal_renderer.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/vterm_screen.h"

namespace leafshow {
namespace {

constexpr const char* kBegin = "\x1b[?2026h";
constexpr const char* kEnd = "\x1b[?2026l";

std::string framed(const std::string& body) { return kBegin + body + kEnd; }

DisplayMemory blankDisplay() {
    TextScreen screen;
    screen.clear();
    return screen.memory();
}

void put(DisplayMemory& display, int row, int column, std::uint8_t glyph, std::uint8_t attribute) {
    display[static_cast<std::size_t>(row * 80 + 2 * column)] = glyph;
    display[static_cast<std::size_t>(row * 80 + 2 * column + 1)] = attribute;
}

std::string render(TerminalRenderer& renderer, const DisplayMemory& display) {
    std::string out;
    renderer.render(display, out);
    return out;
}

// CGA numbers blue, green, red where ANSI numbers red, green, blue; brown is
// AA5500 in 24-bit colour and its nearest xterm colour 130 in 256.
TEST(TerminalRenderer, ColoursInEachMode) {
    const char* ansiForeground[16] = {"30", "34", "32", "36", "31", "35", "33", "37",
                                      "90", "94", "92", "96", "91", "95", "93", "97"};
    const char* ansiBackground[16] = {"40", "44", "42", "46", "41", "45", "43", "47",
                                      "100", "104", "102", "106", "101", "105", "103", "107"};
    const int xterm[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    for (int colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(colourParameters(TerminalColours::Ansi16, colour, false), ansiForeground[colour]) << colour;
        EXPECT_EQ(colourParameters(TerminalColours::Ansi16, colour, true), ansiBackground[colour]) << colour;
        EXPECT_EQ(colourParameters(TerminalColours::Palette256, colour, false), "38;5;" + std::to_string(xterm[colour])) << colour;
        EXPECT_EQ(colourParameters(TerminalColours::Palette256, colour, true), "48;5;" + std::to_string(xterm[colour])) << colour;
    }
    EXPECT_EQ(colourParameters(TerminalColours::TrueColour, 6, false), "38;2;170;85;0");
    EXPECT_EQ(colourParameters(TerminalColours::TrueColour, 9, true), "48;2;85;85;255");
    EXPECT_EQ(nearestXterm256(0x808080), 244);
    EXPECT_EQ(nearestXterm256(0xFF0000), 196);
}

TEST(TerminalRenderer, CellTextsInBothWidths) {
    struct Case {
        std::uint8_t glyph;
        const char* narrow;
        const char* wide;
    };
    const Case cases[] = {
        {'A', "A", "A "},       {176, "\u2591", "\u2591\u2591"}, {177, "\u2592", "\u2592\u2592"},
        {178, "\u2593", "\u2593\u2593"}, {219, "\u2588", "\u2588\u2588"}, {220, "\u2584", "\u2584\u2584"},
        {221, "\u258C", "\u2588 "}, {222, "\u2590", " \u2588"}, {132, "\u00E4", "\u00E4 "},
        {148, "\u00F6", "\u00F6 "}, {1, "\u263A", "\u263A "},   {127, "\u2302", "\u2302 "},
        {0, " ", "  "},         {255, " ", "  "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cellText(c.glyph, true), c.narrow) << int(c.glyph);
        EXPECT_EQ(cellText(c.glyph, false), c.wide) << int(c.glyph);
    }
}

// The first frame clears to black and sends only what differs from that;
// later frames send only changed cells, colours only when they change, and
// skip unchanged cells the cheapest way.
TEST(TerminalRenderer, SendsOnlyWhatChanged) {
    TerminalRenderer renderer(TerminalColours::TrueColour, false);
    renderer.resize(80, 25);
    DisplayMemory display = blankDisplay();
    EXPECT_EQ(render(renderer, display), framed("\x1b[0;48;2;0;0;0m\x1b[2J"));
    EXPECT_EQ(render(renderer, display), "");

    // Two cells in yellow on blue: one colour change for both.
    put(display, 0, 0, 'A', 0x1E);
    put(display, 0, 1, 'B', 0x1E);
    EXPECT_EQ(render(renderer, display), framed("\x1b[H\x1b[38;2;255;255;85;48;2;0;0;170mA B "));
    // Foreground only, then a blank that needs only its background.
    put(display, 0, 2, 'C', 0x1C);
    put(display, 0, 3, ' ', 0x1C);
    put(display, 0, 5, ' ', 0x7F);
    EXPECT_EQ(render(renderer, display), framed("\x1b[38;2;255;85;85mC   \x1b[2C\x1b[48;2;170;170;170m  "));
    // A full block is one colour all over: a blank on that background, the
    // next row a CR LF away.
    put(display, 1, 0, 219, 0x04);
    EXPECT_EQ(render(renderer, display), framed("\r\n\x1b[48;2;170;0;0m  "));
    put(display, 1, 1, 'a', 0x04);
    EXPECT_EQ(render(renderer, display), framed("\x1b[38;2;170;0;0;48;2;0;0;0ma "));
    // A skip that costs less to rewrite than to jump: rewrite it.
    put(display, 1, 0, 'x', 0x04);
    put(display, 1, 2, 'y', 0x04);
    EXPECT_EQ(render(renderer, display), framed("\x1b[2Hx a y "));
    // One colour all over in the foreground in force: a full block, no colour code.
    put(display, 1, 3, 219, 0x04);
    put(display, 1, 4, 'z', 0x44);
    EXPECT_EQ(render(renderer, display), framed("\u2588\u2588\u2588\u2588"));
    // Far away: an absolute move.
    put(display, 24, 39, '!', 0x04);
    EXPECT_EQ(render(renderer, display), framed("\x1b[25;79H! "));
}

TEST(TerminalRenderer, OneGlyphInEachColourMode) {
    const std::pair<TerminalColours, const char*> modes[] = {
        {TerminalColours::Ansi16, "\x1b[0;40m\x1b[2J\x1b[H\x1b[31;44m\u2591"},
        {TerminalColours::Palette256, "\x1b[0;48;5;16m\x1b[2J\x1b[H\x1b[38;5;124;48;5;19m\u2591"},
        {TerminalColours::TrueColour, "\x1b[0;48;2;0;0;0m\x1b[2J\x1b[H\x1b[38;2;170;0;0;48;2;0;0;170m\u2591"},
    };
    for (const auto& [colours, body] : modes) {
        TerminalRenderer renderer(colours, true);
        renderer.resize(40, 25);
        DisplayMemory display = blankDisplay();
        put(display, 0, 0, 176, 0x14);
        EXPECT_EQ(render(renderer, display), framed(body));
    }
}

TEST(TerminalRenderer, CentresInALargerTerminalAndAsksForRoomInASmallerOne) {
    TerminalRenderer renderer(TerminalColours::Ansi16, false);
    DisplayMemory display = blankDisplay();
    put(display, 0, 0, 'A', 0x07);
    renderer.resize(101, 30);
    EXPECT_EQ(render(renderer, display), framed("\x1b[0;40m\x1b[2J\x1b[3;11H\x1b[37mA "));

    renderer.resize(79, 30);
    EXPECT_FALSE(renderer.fits());
    const std::string message = render(renderer, display);
    EXPECT_NE(message.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(message.find("\x1b[15;24HMake the terminal at least 80x25"), std::string::npos) << message;
    EXPECT_NE(message.find("\x1b[16;34H(it is 79x30)"), std::string::npos) << message;
    EXPECT_EQ(render(renderer, display), "");  // said once; frames go on unseen

    renderer.resize(10, 1);
    EXPECT_NE(render(renderer, display).find("\x1b[HMake the "), std::string::npos);

    renderer.resize(80, 25);
    EXPECT_EQ(render(renderer, display), framed("\x1b[0;40m\x1b[2J\x1b[H\x1b[37mA "));
    // A terminal that cannot tell its size is taken as large enough.
    renderer.resize(0, 0);
    EXPECT_TRUE(renderer.fits());
}

// Whatever the frames, a real terminal emulator fed the output shows each
// frame exactly, on a black surround, and no frame costs more than a repaint.
TEST(TerminalRenderer, AnEmulatorShowsEveryFrameExactly) {
    std::mt19937 random(2026);
    const std::uint8_t glyphs[] = {' ', 0, 255, 176, 177, 178, 219, 220, 221, 222, 223, 'a', 132, 148, 1, 127, 196};
    struct Setup {
        TerminalColours colours;
        bool narrow;
        int columns, rows;
    };
    const Setup setups[] = {{TerminalColours::TrueColour, false, 80, 25}, {TerminalColours::Palette256, true, 40, 25},
                            {TerminalColours::Ansi16, false, 93, 31},     {TerminalColours::TrueColour, true, 57, 26}};
    for (const Setup& setup : setups) {
        TerminalRenderer renderer(setup.colours, setup.narrow);
        renderer.resize(setup.columns, setup.rows);
        testing::VtermScreen terminal(setup.columns, setup.rows);
        const int originRow = (setup.rows - 25) / 2;
        const int originColumn = (setup.columns - renderer.columnsNeeded()) / 2;
        DisplayMemory display = blankDisplay();
        for (int frame = 0; frame < 60; ++frame) {
            // Runs of equal cells with changes sprinkled in, as the field gives.
            const int changes = static_cast<int>(random() % 1000);
            for (int i = 0; i < changes; ++i) {
                const int cell = static_cast<int>(random() % 1000);
                const int run = static_cast<int>(random() % 6);
                const std::uint8_t glyph = glyphs[random() % sizeof glyphs];
                const auto attribute = static_cast<std::uint8_t>(random() % 128);
                for (int k = cell; k < std::min(1000, cell + run); ++k) put(display, k / 40, k % 40, glyph, attribute);
            }
            if (frame == 30) renderer.invalidate();
            const std::string out = render(renderer, display);
            terminal.feed(out);
            const std::string difference = testing::differenceFromDisplay(terminal, display, setup.colours, setup.narrow, originRow, originColumn);
            ASSERT_EQ(difference, "") << "frame " << frame << ", " << setup.columns << "x" << setup.rows;
            ASSERT_EQ(testing::differenceInSurround(terminal, setup.narrow, originRow, originColumn), "");

            TerminalRenderer fresh(setup.colours, setup.narrow);
            fresh.resize(setup.columns, setup.rows);
            EXPECT_LE(out.size(), render(fresh, display).size());
        }
    }
}

}  // namespace
}  // namespace leafshow
