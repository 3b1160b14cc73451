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
    const char* ansiForeground[16] = {"30", "34", "32", "36", "31", "35", "33", "37", "90", "94", "92", "96", "91", "95", "93", "97"};
    const char* ansiBackground[16] = {"40",  "44",  "42",  "46",  "41",  "45",  "43",  "47",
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
        {'A', "A", "A "},
        {176, "\u2591", "\u2591\u2591"},
        {177, "\u2592", "\u2592\u2592"},
        {178, "\u2593", "\u2593\u2593"},
        {219, "\u2588", "\u2588\u2588"},
        {220, "\u2584", "\u2584\u2584"},
        {221, "\u258C", "\u2588 "},
        {222, "\u2590", " \u2588"},
        {132, "\u00E4", "\u00E4 "},
        {148, "\u00F6", "\u00F6 "},
        {1, "\u263A", "\u263A "},
        {127, "\u2302", "\u2302 "},
        {0, " ", "  "},
        {255, " ", "  "},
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
    TerminalRenderer renderer(TerminalColours::TrueColour, CellWidth::Fit);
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
    // Red on black, from a red background in force: reversed, black ink on red.
    put(display, 1, 1, 'a', 0x04);
    EXPECT_EQ(render(renderer, display), framed("\x1b[7;38;2;0;0;0ma "));
    // A skip that costs less to rewrite than to jump: rewrite it.
    put(display, 1, 0, 'x', 0x04);
    put(display, 1, 2, 'y', 0x04);
    EXPECT_EQ(render(renderer, display), framed("\x1b[2Hx a y "));
    // One colour all over is a blank even where a full block in the colour
    // in force would need no colour code: the block's glyph may not fill the
    // cell. Then back to reversed for red on black.
    put(display, 1, 3, 219, 0x04);
    put(display, 1, 4, 'z', 0x44);
    EXPECT_EQ(render(renderer, display), framed("\x1b[27m    "));
    // Far away: an absolute move.
    put(display, 24, 39, '!', 0x04);
    EXPECT_EQ(render(renderer, display), framed("\x1b[25;79H\x1b[7m! "));
}

TEST(TerminalRenderer, OneGlyphInEachColourMode) {
    const std::pair<TerminalColours, const char*> modes[] = {
        {TerminalColours::Ansi16, "\x1b[0;40m\x1b[2J\x1b[H\x1b[31;44m\u2591"},
        {TerminalColours::Palette256, "\x1b[0;48;5;16m\x1b[2J\x1b[H\x1b[38;5;124;48;5;19m\u2591"},
        {TerminalColours::TrueColour, "\x1b[0;48;2;0;0;0m\x1b[2J\x1b[H\x1b[38;2;170;0;0;48;2;0;0;170m\u2591"},
    };
    for (const auto& [colours, body] : modes) {
        TerminalRenderer renderer(colours, CellWidth::Fit);
        renderer.resize(40, 25);
        DisplayMemory display = blankDisplay();
        put(display, 0, 0, 176, 0x14);
        EXPECT_EQ(render(renderer, display), framed(body));
    }
}

// What each terminal size shows: two columns a cell where they fit, else
// one; rows 24, 0 and 23 given up in that order; centred; below 40x22 (80x22
// when two columns are asked for) a request for room.
TEST(TerminalRenderer, ChoosesWhatEachTerminalSizeShows) {
    struct Case {
        CellWidth width;
        int columns, rows;
        TerminalLayout want;
    };
    const Case cases[] = {
        {CellWidth::Fit, 80, 25, {true, 2, 0, 25, 0, 0, 0, 0}},
        {CellWidth::Fit, 101, 30, {true, 2, 0, 25, 2, 10, 0, 0}},
        {CellWidth::Fit, 80, 24, {true, 2, 0, 24, 0, 0, 0, 0}},
        {CellWidth::Fit, 100, 23, {true, 2, 1, 23, 0, 10, 0, 0}},
        {CellWidth::Fit, 80, 22, {true, 2, 1, 22, 0, 0, 0, 0}},
        {CellWidth::Fit, 80, 21, {false, 2, 1, 22, 0, 0, 40, 22}},
        {CellWidth::Fit, 79, 25, {true, 1, 0, 25, 0, 19, 0, 0}},
        {CellWidth::Fit, 40, 24, {true, 1, 0, 24, 0, 0, 0, 0}},
        {CellWidth::Fit, 39, 40, {false, 1, 0, 25, 0, 0, 40, 22}},
        {CellWidth::Fit, 1, 1, {false, 1, 1, 22, 0, 0, 40, 22}},
        {CellWidth::One, 200, 50, {true, 1, 0, 25, 12, 80, 0, 0}},
        {CellWidth::One, 40, 22, {true, 1, 1, 22, 0, 0, 0, 0}},
        {CellWidth::Two, 80, 22, {true, 2, 1, 22, 0, 0, 0, 0}},
        {CellWidth::Two, 79, 25, {false, 2, 0, 25, 0, 0, 80, 22}},
        // A terminal that cannot tell its size is taken as large enough.
        {CellWidth::Fit, 0, 0, {true, 2, 0, 25, 0, 0, 0, 0}},
        {CellWidth::One, 0, 0, {true, 1, 0, 25, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const TerminalLayout got = chooseTerminalLayout(c.width, c.columns, c.rows);
        EXPECT_EQ(got.fits, c.want.fits) << c.columns << "x" << c.rows;
        if (c.want.fits) {
            EXPECT_EQ(got, c.want) << c.columns << "x" << c.rows;
        } else {
            EXPECT_EQ(got.neededColumns, c.want.neededColumns) << c.columns << "x" << c.rows;
            EXPECT_EQ(got.neededRows, c.want.neededRows) << c.columns << "x" << c.rows;
        }
    }
}

// The request for room in whatever space there is: whole words only, as
// much of it as fits, at worst the size alone.
TEST(TerminalRenderer, RequestForRoomFitsAnySize) {
    struct Case {
        int neededColumns, columns, rows;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {80, 79, 30, {"Make the terminal at least 80x22", "(it is 79x30).", "Esc ends the show."}},
        {40, 20, 5, {"Make the terminal at", "least 40x22", "(it is 20x5).", "Esc ends the show."}},
        {40, 80, 1, {"Make the terminal at least 40x22 (it is 80x1). Esc ends the show."}},
        {40, 30, 2, {"Make the terminal at least", "40x22. Esc ends the show."}},
        {40, 18, 2, {"At least 40x22.", "Esc ends the show."}},
        {40, 10, 3, {"40x22.", "Esc ends", "the show."}},
        {40, 9, 2, {"40x22.", "Esc ends."}},
        {40, 5, 1, {"40x22"}},
        {40, 4, 9, {"!"}},
        {40, 1, 1, {"!"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tooSmallLines(c.neededColumns, 22, c.columns, c.rows), c.lines) << c.columns << "x" << c.rows;
    }
}

// The request is drawn centred on black, once, and the screen comes back
// when the terminal is large enough again.
TEST(TerminalRenderer, AsksForRoomOnBlackUntilTheScreenFits) {
    for (const auto& [columns, rows] : {std::pair{20, 5}, std::pair{1, 1}, std::pair{60, 21}}) {
        TerminalRenderer renderer(TerminalColours::TrueColour, CellWidth::Fit);
        testing::VtermScreen terminal(columns, rows);
        DisplayMemory display = blankDisplay();
        put(display, 1, 0, 'A', 0x07);
        renderer.resize(columns, rows);
        EXPECT_FALSE(renderer.fits());
        terminal.feed(render(renderer, display));
        const std::vector<std::string> lines = tooSmallLines(40, 22, columns, rows);
        const int top = (rows - static_cast<int>(lines.size())) / 2;
        for (int row = 0; row < rows; ++row) {
            std::string want(static_cast<std::size_t>(columns), ' ');
            if (row >= top && row < top + static_cast<int>(lines.size())) {
                const std::string& line = lines[static_cast<std::size_t>(row - top)];
                want.replace(static_cast<std::size_t>((columns - static_cast<int>(line.size())) / 2), line.size(), line);
            }
            EXPECT_EQ(terminal.rowText(row), want) << columns << "x" << rows << ", row " << row;
            for (int column = 0; column < columns; ++column) {
                const testing::TerminalCell cell = terminal.cell(row, column);
                EXPECT_EQ(cell.background, testing::Rgb{}) << columns << "x" << rows << " at " << row << "," << column;
                if (cell.text != " ") {
                    EXPECT_EQ(cell.foreground, (testing::Rgb{170, 170, 170})) << row << "," << column;
                }
            }
        }
        put(display, 1, 1, 'B', 0x07);
        EXPECT_EQ(render(renderer, display), "");  // said once; frames go on unseen

        renderer.resize(40, 22);
        EXPECT_EQ(render(renderer, display), framed("\x1b[0;48;2;0;0;0m\x1b[2J\x1b[H\x1b[38;2;170;170;170mAB"));
    }
}

// Whatever the frames, a real terminal emulator fed the output shows each
// frame exactly, the rows the layout keeps, on a black surround, before and
// after a resize; no frame costs more than a repaint.
// The first piece of bytes that sequenceEnd does not end at the end of an
// escape sequence (CSI with its final byte, or ESC and a byte), a UTF-8
// character or a single byte, so a frame cut there would leave the terminal
// inside one.
std::string wholeSequenceProblem(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    for (std::size_t at = 0, end; at < bytes.size(); at = end) {
        end = sequenceEnd(bytes, at);
        const std::string piece(bytes.substr(at, end - at));
        bool whole = end > at;
        if (whole && byte(at) == 0x1b) {
            whole = end - at >= 2 && (bytes[at + 1] != '[' || (end - at >= 3 && byte(end - 1) >= 0x40 && byte(end - 1) <= 0x7E));
            for (std::size_t i = at + 2; whole && bytes[at + 1] == '[' && i + 1 < end; ++i) whole = byte(i) >= 0x20 && byte(i) <= 0x3F;
        } else if (whole && byte(at) >= 0x80) {
            whole = byte(at) >= 0xC0 && end - at == (byte(at) >= 0xF0 ? 4u : byte(at) >= 0xE0 ? 3u : 2u);
            for (std::size_t i = at + 1; whole && i < end; ++i) whole = byte(i) >= 0x80 && byte(i) <= 0xBF;
        } else {
            whole = whole && end - at == 1;
        }
        if (!whole) return "a piece cut inside a sequence at byte " + std::to_string(at);
    }
    return {};
}

// Every frame, cut into whole sequences (where a frame may stop) or read in
// pieces that end anywhere.
TEST(TerminalRenderer, AnEmulatorShowsEveryFrameExactly) {
    std::mt19937 random(2026);
    const std::uint8_t glyphs[] = {' ', 0, 255, 176, 177, 178, 219, 220, 221, 222, 223, 'a', 132, 148, 1, 127, 196};
    struct Size {
        int columns, rows;
    };
    struct Setup {
        TerminalColours colours;
        CellWidth width;
        Size first, then;
    };
    const Setup setups[] = {
        {TerminalColours::TrueColour, CellWidth::Fit, {80, 25}, {80, 24}},
        {TerminalColours::Palette256, CellWidth::One, {40, 25}, {40, 22}},
        {TerminalColours::Ansi16, CellWidth::Fit, {93, 31}, {60, 23}},
        {TerminalColours::TrueColour, CellWidth::One, {57, 26}, {90, 23}},
        {TerminalColours::Palette256, CellWidth::Two, {83, 22}, {80, 25}},
        {TerminalColours::Ansi16, CellWidth::Fit, {79, 24}, {120, 22}},
    };
    for (const Setup& setup : setups) {
        TerminalRenderer renderer(setup.colours, setup.width);
        testing::VtermScreen terminal(setup.first.columns, setup.first.rows);
        renderer.resize(setup.first.columns, setup.first.rows);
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
            if (frame == 20) renderer.invalidate();
            const Size size = frame < 40 ? setup.first : setup.then;
            if (frame == 40) {
                // By way of a terminal too small for anything but the request for room.
                terminal.resize(30, 10);
                renderer.resize(30, 10);
                terminal.feed(render(renderer, display));
                terminal.resize(size.columns, size.rows);
                renderer.resize(size.columns, size.rows);
            }
            const std::string out = render(renderer, display);
            ASSERT_EQ(wholeSequenceProblem(out), "") << "frame " << frame;
            // In pieces, as a pty read may end anywhere, in a character too.
            for (std::size_t at = 0, piece; at < out.size(); at += piece) {
                piece = 1 + random() % 2000;
                terminal.feed(std::string_view(out).substr(at, piece));
            }
            const TerminalLayout layout = chooseTerminalLayout(setup.width, size.columns, size.rows);
            const std::string where =
                "frame " + std::to_string(frame) + ", " + std::to_string(size.columns) + "x" + std::to_string(size.rows);
            ASSERT_EQ(testing::differenceFromDisplay(terminal, display, setup.colours, layout), "") << where;
            ASSERT_EQ(testing::differenceInSurround(terminal, layout), "") << where;

            TerminalRenderer fresh(setup.colours, setup.width);
            fresh.resize(size.columns, size.rows);
            EXPECT_LE(out.size(), render(fresh, display).size()) << where;
        }
    }
}

}  // namespace
}  // namespace leafshow
