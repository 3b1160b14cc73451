/*
 * Runs terminal output through libvterm and compares the screen it makes with a frame of display
 * memory. Bytes enter by feed, and replies to the program's queries wait until takeAnswers;
 * property changes come back through a callback that keeps cursor and alternate-screen state. The
 * comparisons read the emulator cell by cell, turn glyph and attribute into expected text and
 * colours, and return the first mismatch as text, or an empty string when all agree. Colours meet
 * in one form, Rgb, so the constructor's palette and expectedColour must stay in step.
 */
#include "tests/vterm_screen.h"

#include <vterm.h>

#include <array>
#include <cstdio>
#include <sstream>

#include "core/cp437.h"
#include "core/palette.h"

namespace leafshow::testing {

namespace {

int onTermProp(VTermProp property, VTermValue* value, void* user) {
    // VTermValue is a union, so boolean is read only for these two properties, which carry one;
    // others hold numbers or strings.
    if (property == VTERM_PROP_CURSORVISIBLE || property == VTERM_PROP_ALTSCREEN) {
        static_cast<VtermScreen*>(user)->noteProperty(property, value->boolean != 0);
    }
    return 1;
}

// The slots go by position, and the fourth is the one for terminal properties. libvterm keeps the
// pointer rather than a copy, so the table has to outlive every screen.
const VTermScreenCallbacks kCallbacks = {nullptr, nullptr, nullptr, onTermProp, nullptr, nullptr, nullptr, nullptr};

std::string utf8(char32_t code) {
    std::string text;
    appendUtf8(text, code);
    return text;
}

// Takes a colour packed as 0xRRGGBB: 0xAA5500 gives 170, 85, 0. Red is not masked, so the top byte
// must be zero.
Rgb rgbOf(std::uint32_t rgb) { return {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF)}; }

Rgb rgbOf(const VTermScreen* screen, VTermColor colour) {
    // Read before the conversion below, which rewrites colour in place.
    const bool isDefault = VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour);
    // Indexes from 16 up stay indexes, to be compared with what expectedColour gives for 256
    // colours. Those below 16 are looked up in the palette the constructor sets, so 16-colour
    // output compares as RGB.
    if (!isDefault && VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx >= 16) return {0, 0, 0, false, colour.indexed.idx};
    vterm_screen_convert_color_to_rgb(screen, &colour);
    return {colour.rgb.red, colour.rgb.green, colour.rgb.blue, isDefault};
}

std::string describe(const Rgb& c) {
    if (c.isDefault) return "default";
    // An indexed colour carries zeros for red, green and blue, so it has to be named before the
    // hexadecimal form would print it as black.
    if (c.paletteIndex >= 0) return "index " + std::to_string(c.paletteIndex);
    char text[16];
    std::snprintf(text, sizeof text, "%02X%02X%02X", c.red, c.green, c.blue);
    return text;
}

// What one terminal column of a cell should show, and which of its colours
// a viewer can see.
struct ColumnLook {
    std::string text;
    bool inked, roomy;  // foreground visible, background visible
};

// Gives the looks of a cell's two terminal columns; in narrow mode both entries are the same and
// callers need only the first. Wide, the half blocks 221 and 222 become one full and one empty
// column, the shades and the glyphs 219, 220 and 223 repeat across both, and any other glyph
// stands in the first column with a blank after it.
std::array<ColumnLook, 2> columnLooks(std::uint8_t glyph, bool narrow) {
    const ColumnLook blank{" ", false, true};
    const ColumnLook block{utf8(U'\u2588'), true, false};
    const bool isBlank = glyph == 0 || glyph == 32 || glyph == 255;
    const ColumnLook own = isBlank ? blank : glyph == 219 ? block : ColumnLook{utf8(cp437ToUnicode(glyph)), true, true};
    if (narrow) return {own, own};
    if (glyph == 221) return {block, blank};
    if (glyph == 222) return {blank, block};
    const bool across = (glyph >= 176 && glyph <= 178) || glyph == 219 || glyph == 220 || glyph == 223;
    return {own, across ? own : blank};
}

}  // namespace

VtermScreen::VtermScreen(int columns, int rows) : columns_(columns), rows_(rows) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    state_ = vterm_obtain_state(vt_);
    // Set before the reset, so that properties the reset reports reach this object. The object's
    // address is handed over as the user pointer, so it must stay where it is while vt_ lives.
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    // Otherwise bold would turn colours 0 to 7 into their bright versions and foregrounds would no
    // longer match the colour asked for.
    vterm_state_set_bold_highbright(state_, 0);
    for (int ansi = 0; ansi < 16; ++ansi) {
        // ANSI has red in bit 0 and blue in bit 2, CGA the other way round, so the two bits swap
        // while green and intensity (mask 10) stay. ANSI 1, red, becomes CGA 4; ANSI 3 becomes 2 |
        // 4 = 6.
        const Rgb c = expectedColour(TerminalColours::TrueColour, (ansi & 10) | ((ansi & 1) << 2) | ((ansi >> 2) & 1));
        VTermColor colour;
        vterm_color_rgb(&colour, static_cast<std::uint8_t>(c.red), static_cast<std::uint8_t>(c.green), static_cast<std::uint8_t>(c.blue));
        vterm_state_set_palette_color(state_, ansi, &colour);
    }
}

// Frees the screen and state too, as they belong to vt_.
VtermScreen::~VtermScreen() { vterm_free(vt_); }

// libvterm 0.1 takes a UTF-8 sequence split between two writes for broken
// characters, where a terminal joins the halves; a pty read can end anywhere,
// so the unfinished end of one feed waits for the next.
void VtermScreen::feed(std::string_view bytes) {
    std::string joined;
    if (!unfinishedUtf8_.empty()) {
        joined = unfinishedUtf8_;
        joined += bytes;
        bytes = joined;
    }
    std::size_t complete = bytes.size();
    // Looks back past continuation bytes for the last lead byte. With E2 96 at the end, back is 2
    // and the length 3, so both bytes are held; with E2 96 88 the length equals back and all goes
    // in. Three continuation bytes in a row can only end a four-byte sequence, already complete,
    // so the search stops there.
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80) continue;
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (length > back) complete = bytes.size() - back;
        break;
    }
    vterm_input_write(vt_, bytes.data(), complete);
    unfinishedUtf8_ = std::string(bytes.substr(complete));
}

std::string VtermScreen::takeAnswers() {
    std::string answers;
    char buffer[256];
    for (std::size_t n; (n = vterm_output_read(vt_, buffer, sizeof buffer)) > 0;) answers.append(buffer, n);
    return answers;
}

void VtermScreen::resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    // libvterm takes rows first, the reverse of this class's order.
    vterm_set_size(vt_, rows, columns);
}

void VtermScreen::noteProperty(int property, bool value) {
    if (property == VTERM_PROP_CURSORVISIBLE) cursorVisible_ = value;
    if (property == VTERM_PROP_ALTSCREEN) altScreen_ = value;
}

TerminalCell VtermScreen::cell(int row, int column) const {
    VTermScreenCell raw{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &raw);
    TerminalCell cell;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) appendUtf8(cell.text, raw.chars[i]);
    // A cell never written holds no characters; reading it as a space makes it equal to one that
    // was blanked.
    if (cell.text.empty()) cell.text.push_back(' ');
    // As shown: reversed, the glyph's ink is the background colour.
    cell.foreground = rgbOf(screen_, raw.attrs.reverse ? raw.bg : raw.fg);
    cell.background = rgbOf(screen_, raw.attrs.reverse ? raw.fg : raw.bg);
    return cell;
}

std::string VtermScreen::rowText(int row) const {
    std::string text;
    for (int column = 0; column < columns_; ++column) text += cell(row, column).text;
    return text;
}

// Looks at the two colours alone; attributes such as bold do not count.
bool VtermScreen::penIsDefault() const {
    VTermValue foreground{}, background{};
    vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &foreground);
    vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &background);
    return VTERM_COLOR_IS_DEFAULT_FG(&foreground.color) && VTERM_COLOR_IS_DEFAULT_BG(&background.color);
}

// cgaColour must be 0 to 15. True colour and 16 colours share the RGB result, because the
// emulator's 16 palette entries are set to these same values.
Rgb expectedColour(TerminalColours colours, int cgaColour) {
    // The nearest xterm colours, as tmux's rule picks them.
    static constexpr int kXterm[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    if (colours == TerminalColours::Palette256) return {0, 0, 0, false, kXterm[cgaColour]};
    return rgbOf(kCgaPalette[static_cast<std::size_t>(cgaColour)]);
}

namespace {

// firstRow and rowCount keep the defaults of TerminalLayout.
TerminalLayout wholeScreenAt(bool narrow, int originRow, int originColumn) {
    TerminalLayout layout;
    layout.cellColumns = narrow ? 1 : 2;
    layout.originRow = originRow;
    layout.originColumn = originColumn;
    return layout;
}

}  // namespace

std::string differenceFromDisplay(const VtermScreen& terminal, const DisplayMemory& display, TerminalColours colours, bool narrow,
                                  int originRow, int originColumn) {
    return differenceFromDisplay(terminal, display, colours, wholeScreenAt(narrow, originRow, originColumn));
}

std::string differenceInSurround(const VtermScreen& terminal, bool narrow, int originRow, int originColumn) {
    return differenceInSurround(terminal, wholeScreenAt(narrow, originRow, originColumn));
}

std::string differenceFromDisplay(const VtermScreen& terminal, const DisplayMemory& display, TerminalColours colours,
                                  const TerminalLayout& layout) {
    const bool narrow = layout.cellColumns == 1;
    const int width = layout.cellColumns;
    // Shifted so that adding a display row gives its terminal row: with firstRow 1 and originRow 0
    // this is -1, and display row 1 lands on terminal row 0.
    const int originRow = layout.originRow - layout.firstRow;
    const int originColumn = layout.originColumn;
    for (int row = layout.firstRow; row < layout.firstRow + layout.rowCount; ++row) {
        for (int column = 0; column < kScreenColumns; ++column) {
            const std::uint8_t glyph = display[static_cast<std::size_t>(row * 80 + 2 * column)];
            const std::uint8_t attribute = display[static_cast<std::size_t>(row * 80 + 2 * column + 1)];
            const Rgb foreground = expectedColour(colours, attribute & 15);
            // Three bits only, so the attribute's top bit is ignored: 0x1E and 0x9E both mean
            // colour 14 on colour 1.
            const Rgb background = expectedColour(colours, (attribute >> 4) & 7);
            const auto looks = columnLooks(glyph, narrow);
            // A cell of one colour all over is a blank on that colour: a full
            // block's glyph may not fill the cell, and shows seams of the
            // background where it does not.
            const bool isBlank = glyph == 0 || glyph == 32 || glyph == 255;
            const bool solid = isBlank || glyph == 219 || (attribute & 15) == ((attribute >> 4) & 7);
            // With attribute 0x1E a blank must show colour 1 and a full block colour 14. Where
            // both colours are equal, either choice is right.
            const Rgb solidColour = isBlank ? background : foreground;
            for (int half = 0; half < width; ++half) {
                const TerminalCell got = terminal.cell(originRow + row, originColumn + column * width + half);
                const ColumnLook& want = looks[static_cast<std::size_t>(half)];
                // Solid cells must be a space, whatever their foreground. For the others a colour
                // is compared only where it can be seen, so the blank half beside a letter may
                // have any foreground.
                const bool same = solid ? got.text == " " && got.background == solidColour
                                        : got.text == want.text && (!want.inked || got.foreground == foreground) &&
                                              (!want.roomy || got.background == background);
                if (!same) {
                    std::ostringstream text;
                    text << "cell row " << row << " column " << column << " (half " << half << ", glyph " << int(glyph) << ", attribute "
                         << int(attribute) << "): want '" << want.text << "' " << describe(foreground) << " on " << describe(background)
                         << ", got '" << got.text << "' " << describe(got.foreground) << " on " << describe(got.background);
                    return text.str();
                }
            }
        }
    }
    return {};
}

// Checks that everything outside the layout's rectangle is a black blank. One column a cell from
// column 19, for instance, leaves columns 0 to 18 and 59 onwards to be checked. Foreground is not
// compared, since a space shows none.
std::string differenceInSurround(const VtermScreen& terminal, const TerminalLayout& layout) {
    const int width = kScreenColumns * layout.cellColumns;
    const int originRow = layout.originRow, originColumn = layout.originColumn;
    for (int row = 0; row < terminal.rows(); ++row) {
        for (int column = 0; column < terminal.columns(); ++column) {
            const bool inside =
                row >= originRow && row < originRow + layout.rowCount && column >= originColumn && column < originColumn + width;
            if (inside) continue;
            const TerminalCell got = terminal.cell(row, column);
            // Black as 24-bit or 16 colours, or as the 256-colour index 16.
            const bool black = got.background == Rgb{} || got.background == Rgb{0, 0, 0, false, 16};
            if (got.text != " " || !black) {
                std::ostringstream text;
                text << "surround at " << row << "," << column << ": '" << got.text << "' on " << describe(got.background);
                return text.str();
            }
        }
    }
    return {};
}

}  // namespace leafshow::testing
