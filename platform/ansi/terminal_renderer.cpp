#include "platform/ansi/terminal_renderer.h"

#include <algorithm>

#include "core/cp437.h"
#include "core/palette.h"

namespace leafshow {

namespace {

constexpr int kCells = kScreenColumns * kScreenRows;

int decimalDigits(int n) { return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : n < 10000 ? 4 : 5; }

bool isBlank(std::uint8_t glyph) { return glyph == 0 || glyph == 32 || glyph == 255; }

// Glyphs that fill the cell across its width, so two columns repeat them.
bool fillsAcross(std::uint8_t glyph) { return (glyph >= 176 && glyph <= 178) || glyph == 219 || glyph == 220 || glyph == 223; }

// CGA numbers the colour bits blue, green, red; ANSI numbers them red, green, blue.
int ansiFromCga(int colour) { return (colour & 2) | ((colour & 1) << 2) | ((colour >> 2) & 1); }

// Cost in bytes of "ESC [ n C", cursor forward n.
int forwardCost(int n) { return n == 1 ? 3 : 3 + decimalDigits(n); }

// Cost in bytes of "ESC [ row ; column H" (1-based), shorter for column 1.
int positionCost(int row, int column) {
    if (row == 0 && column == 0) return 3;
    return column == 0 ? 3 + decimalDigits(row + 1) : 4 + decimalDigits(row + 1) + decimalDigits(column + 1);
}

void appendPosition(std::string& out, int row, int column) {
    out += "\x1b[";
    if (row == 0 && column == 0) {
        out += 'H';
        return;
    }
    out += std::to_string(row + 1);
    if (column != 0) {
        out += ';';
        out += std::to_string(column + 1);
    }
    out += 'H';
}

void appendForward(std::string& out, int n) {
    out += "\x1b[";
    if (n != 1) out += std::to_string(n);
    out += 'C';
}

}  // namespace

// CSI: parameter and intermediate bytes, then the final byte; ESC and one
// byte otherwise. A UTF-8 character takes the bytes its lead says.
std::size_t sequenceEnd(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t end = at + 1;
    if (beginsString(bytes, at)) {
        const std::size_t terminator = bytes.find(kStringTerminator, at + 2);
        return terminator == std::string_view::npos ? bytes.size() : terminator + 2;
    }
    if (byte(at) == 0x1b && end < bytes.size()) {
        if (byte(end++) != '[') return end;
        while (end < bytes.size() && byte(end) >= 0x20 && byte(end) <= 0x3F) ++end;
        return std::min(end + 1, bytes.size());
    }
    if (byte(at) >= 0xC0) end = at + (byte(at) >= 0xF0 ? 4 : byte(at) >= 0xE0 ? 3 : 2);
    return std::min(end, bytes.size());
}

bool beginsString(std::string_view bytes, std::size_t at) {
    return at + 1 < bytes.size() && bytes[at] == '\x1b' && (bytes[at + 1] == 'P' || bytes[at + 1] == '_');
}

std::size_t earliestStringCut(std::string_view bytes, std::size_t at) {
    if (bytes[at + 1] == 'P') return at + 2;
    const std::size_t keysEnd = bytes.find(';', at + 2);
    return keysEnd == std::string_view::npos ? sequenceEnd(bytes, at) : keysEnd + 1;
}

CellLook cellLook(std::uint8_t glyph, std::uint8_t attribute) {
    // Bit 7 would blink; the presentation never sets it, and it is not shown.
    const auto foreground = static_cast<std::int8_t>(attribute & 0x0F);
    const auto background = static_cast<std::int8_t>((attribute >> 4) & 0x07);
    // One colour all over: a blank, a full block, or a glyph drawn in the colour of its ground.
    if (isBlank(glyph)) return {32, CellLook::kAnyColour, background};
    if (glyph == 219 || foreground == background) return {32, CellLook::kAnyColour, foreground};
    return {glyph, foreground, background};
}

int nearestXterm256(std::uint32_t rgb) {
    static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    const int channel[3] = {static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF)};
    int cube[3];
    for (int i = 0; i < 3; ++i) cube[i] = channel[i] < 48 ? 0 : channel[i] < 115 ? 1 : (channel[i] - 35) / 40;
    const int cubeIndex = 16 + 36 * cube[0] + 6 * cube[1] + cube[2];
    const int average = (channel[0] + channel[1] + channel[2]) / 3;
    const int greyStep = average > 238 ? 23 : (average - 3) / 10;
    const int grey = 8 + 10 * greyStep;
    int cubeDistance = 0, greyDistance = 0;
    for (int i = 0; i < 3; ++i) {
        cubeDistance += (kLevels[cube[i]] - channel[i]) * (kLevels[cube[i]] - channel[i]);
        greyDistance += (grey - channel[i]) * (grey - channel[i]);
    }
    return cubeDistance == 0 || cubeDistance < greyDistance ? cubeIndex : 232 + greyStep;
}

std::string colourParameters(TerminalColours colours, int cgaColour, bool background) {
    const std::uint32_t rgb = kCgaPalette[static_cast<std::size_t>(cgaColour & 15)];
    switch (colours) {
    case TerminalColours::TrueColour:
        return std::string(background ? "48;2;" : "38;2;") + std::to_string((rgb >> 16) & 0xFF) + ';' + std::to_string((rgb >> 8) & 0xFF) +
               ';' + std::to_string(rgb & 0xFF);
    case TerminalColours::Palette256: return std::string(background ? "48;5;" : "38;5;") + std::to_string(nearestXterm256(rgb));
    case TerminalColours::Ansi16: break;
    }
    if (background) return std::to_string((cgaColour < 8 ? 40 : 100) + ansiFromCga(cgaColour & 7));
    return std::to_string((cgaColour < 8 ? 30 : 90) + ansiFromCga(cgaColour & 7));
}

std::string cellText(std::uint8_t glyph, bool narrow) {
    if (isBlank(glyph)) return narrow ? " " : "  ";
    std::string text;
    if (!narrow && glyph == 222) text += ' ';  // right half block: its blank half first
    appendUtf8(text, !narrow && (glyph == 221 || glyph == 222) ? U'\u2588' : cp437ToUnicode(glyph));
    if (narrow || glyph == 222) return text;
    if (fillsAcross(glyph)) appendUtf8(text, cp437ToUnicode(glyph));
    else text += ' ';
    return text;
}

namespace {

// Each row given up is at an edge of the rows still shown, so what is shown
// is always one run of rows.
constexpr bool rowsGivenUpLeaveOneRun() {
    int first = 0, last = kScreenRows - 1;
    for (int row : kRowsGivenUpFirst) {
        if (row == first) ++first;
        else if (row == last) --last;
        else return false;
    }
    return true;
}
static_assert(rowsGivenUpLeaveOneRun());

}  // namespace

// Two columns a cell when asked for or when they fit, rows given up as the
// terminal lacks them; when even the least does not fit, the size to ask for.
TerminalLayout chooseTerminalLayout(CellWidth width, int columns, int rows) {
    TerminalLayout layout;
    if (columns <= 0 || rows <= 0) {
        layout.cellColumns = width == CellWidth::One ? 1 : 2;
        return layout;
    }
    const bool twoFit = columns >= 2 * kScreenColumns;
    layout.cellColumns = width == CellWidth::Two || (width == CellWidth::Fit && twoFit) ? 2 : 1;
    const int givenUp = std::clamp(kScreenRows - rows, 0, static_cast<int>(std::size(kRowsGivenUpFirst)));
    int first = 0, last = kScreenRows - 1;
    for (int i = 0; i < givenUp; ++i) {
        if (kRowsGivenUpFirst[i] == first) ++first;
        else --last;
    }
    layout.firstRow = first;
    layout.rowCount = last - first + 1;
    const int columnsShown = kScreenColumns * layout.cellColumns;
    layout.fits = columns >= columnsShown && rows >= kFewestRowsShown;
    if (!layout.fits) {
        layout.neededColumns = width == CellWidth::Two ? 2 * kScreenColumns : kScreenColumns;
        layout.neededRows = kFewestRowsShown;
        return layout;
    }
    layout.originColumn = (columns - columnsShown) / 2;
    layout.originRow = (rows - layout.rowCount) / 2;
    return layout;
}

namespace {

// Words of text wrapped greedily into lines of at most width columns (the
// text is ASCII); nothing when a word is wider than that.
std::vector<std::string> wrapped(const std::string& text, int width) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, end - at);
        at = end + 1;
        if (static_cast<int>(word.size()) > width) return {};
        if (!lines.empty() && static_cast<int>(lines.back().size() + 1 + word.size()) <= width) lines.back() += ' ' + word;
        else lines.push_back(word);
    }
    return lines;
}

}  // namespace

// The request in ever shorter forms, each tried with its sentences on lines
// of their own and then run together, so a word is never cut.
std::vector<std::string> tooSmallLines(int neededColumns, int neededRows, int columns, int rows) {
    const std::string needed = std::to_string(neededColumns) + "x" + std::to_string(neededRows);
    const std::string shown = std::to_string(columns) + "x" + std::to_string(rows);
    const std::vector<std::vector<std::string>> forms = {
        {"Make the terminal at least " + needed, "(it is " + shown + ").", "Esc ends the show."},
        {"Make the terminal at least " + needed + ".", "Esc ends the show."},
        {"At least " + needed + ".", "Esc ends the show."},
        {needed + ".", "Esc ends the show."},
        {needed + ".", "Esc ends."},
        {needed},
    };
    for (const auto& sentences : forms) {
        std::vector<std::string> apart;
        std::string all;
        bool eachFits = true;
        for (const std::string& sentence : sentences) {
            const std::vector<std::string> lines = wrapped(sentence, columns);
            eachFits = eachFits && !lines.empty();
            apart.insert(apart.end(), lines.begin(), lines.end());
            all += (all.empty() ? "" : " ") + sentence;
        }
        if (eachFits && static_cast<int>(apart.size()) <= rows) return apart;
        const std::vector<std::string> together = wrapped(all, columns);
        if (!together.empty() && static_cast<int>(together.size()) <= rows) return together;
    }
    return {"!"};
}

void appendRequestForRoom(std::string& out, TerminalColours colours, int neededColumns, int neededRows, int columns, int rows) {
    const std::vector<std::string> lines = tooSmallLines(neededColumns, neededRows, columns, rows);
    out += kSynchronizedUpdateBegin;
    out += "\x1b[0;" + colourParameters(colours, 7, false) + ';' + colourParameters(colours, 0, true) + "m\x1b[2J";
    const int top = (rows - static_cast<int>(lines.size())) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        appendPosition(out, top + static_cast<int>(i), (columns - static_cast<int>(lines[i].size())) / 2);
        out += lines[i];
    }
    out += kSynchronizedUpdateEnd;
}

TerminalRenderer::TerminalRenderer(TerminalColours colours, CellWidth width) : colours_(colours), width_(width) {
    for (int colour = 0; colour < 16; ++colour) {
        foregroundParameters_[static_cast<std::size_t>(colour)] = colourParameters(colours, colour, false);
        backgroundParameters_[static_cast<std::size_t>(colour)] = colourParameters(colours, colour, true);
    }
    layout_ = chooseTerminalLayout(width, 0, 0);
    setCellColumns(layout_.cellColumns);
}

void TerminalRenderer::setCellColumns(int cellColumns) {
    for (int glyph = 0; glyph < 256; ++glyph) {
        cellTexts_[static_cast<std::size_t>(glyph)] = cellText(static_cast<std::uint8_t>(glyph), cellColumns == 1);
    }
}

void TerminalRenderer::resize(int columns, int rows) {
    const bool known = columns > 0 && rows > 0;
    columns_ = known ? columns : 0;
    rows_ = known ? rows : 0;
    const int cellColumnsBefore = layout_.cellColumns;
    layout_ = chooseTerminalLayout(width_, columns_, rows_);
    if (layout_.cellColumns != cellColumnsBefore) setCellColumns(layout_.cellColumns);
    invalidate();
}

void TerminalRenderer::invalidate() {
    repaintNeeded_ = true;
    messageShown_ = false;
    pen_ = Pen{};
    cursorRow_ = cursorColumn_ = -1;
}

// Clears the whole terminal to black (the surround) and takes the cells as
// showing what that clear left: blanks on black.
void TerminalRenderer::repaintBackground(std::string& out) {
    out += "\x1b[0;" + colourParameters(colours_, 0, true) + "m\x1b[2J";
    pen_ = Pen{Pen::kUnknown, 0};
    cursorRow_ = cursorColumn_ = -1;
    shown_.fill(CellLook{32, CellLook::kAnyColour, 0});
}

// The request for room, light grey on black, centred; cleared first, so
// nothing of the screen is left around it.
void TerminalRenderer::renderTooSmall(std::string& out) {
    appendRequestForRoom(out, colours_, layout_.neededColumns, layout_.neededRows, columns_, rows_);
    pen_ = Pen{};
    cursorRow_ = cursorColumn_ = -1;
    messageShown_ = true;
}

// A glyph shows its ink in the foreground colour on the background colour,
// or (reversed, SGR 7) in the background colour on the foreground colour. A
// cell of one colour is a blank on it, never a full block, whose glyph may
// not fill the cell and would show seams of another colour: a blank on the
// background colour, or reversed, on the foreground colour, as is cheaper
// from the pen in force (a full block drawn in the foreground colour costs
// no more than that).
TerminalRenderer::Stroke TerminalRenderer::strokeFor(const Pen& pen, const CellLook& look) const {
    Pen plain = pen, reversed = pen;
    plain.reversed = false;
    reversed.reversed = true;
    if (look.foreground == CellLook::kAnyColour) {
        plain.background = look.background;
        reversed.foreground = look.background;
    } else {
        plain.foreground = look.foreground;
        plain.background = look.background;
        reversed.foreground = look.background;
        reversed.background = look.foreground;
    }
    const int plainCost = changeCost(pen, plain), reversedCost = changeCost(pen, reversed);
    return plainCost <= reversedCost ? Stroke{plain, plainCost} : Stroke{reversed, reversedCost};
}

// Bytes of the one SGR that takes the terminal from one pen to another.
int TerminalRenderer::changeCost(const Pen& from, const Pen& to) const {
    int parameters = 0, length = 0;
    if (to.reversed != from.reversed) ++parameters, length += to.reversed ? 1 : 2;
    if (to.foreground != from.foreground)
        ++parameters, length += static_cast<int>(foregroundParameters_[static_cast<std::size_t>(to.foreground)].size());
    if (to.background != from.background)
        ++parameters, length += static_cast<int>(backgroundParameters_[static_cast<std::size_t>(to.background)].size());
    return parameters == 0 ? 0 : 3 + length + parameters - 1;
}

void TerminalRenderer::appendChange(const Pen& from, const Pen& to, std::string& out) const {
    if (changeCost(from, to) == 0) return;
    out += "\x1b[";
    const std::size_t start = out.size();
    const auto separate = [&] {
        if (out.size() > start) out += ';';
    };
    if (to.reversed != from.reversed) out += to.reversed ? "7" : "27";
    if (to.foreground != from.foreground) separate(), out += foregroundParameters_[static_cast<std::size_t>(to.foreground)];
    if (to.background != from.background) separate(), out += backgroundParameters_[static_cast<std::size_t>(to.background)];
    out += 'm';
}

// Bytes to rewrite the unchanged cells fromCell..toCell-1 of a row as they
// are, colours included; pen ends as the colours in force after them.
int TerminalRenderer::gapRewriteCost(int row, int fromCell, int toCell, const std::array<CellLook, kCells>& looks, Pen& pen) const {
    int cost = 0;
    for (int column = fromCell; column < toCell; ++column) {
        const CellLook& look = looks[static_cast<std::size_t>(row * kScreenColumns + column)];
        const Stroke stroke = strokeFor(pen, look);
        cost += stroke.cost + static_cast<int>(cellTexts_[look.glyph].size());
        pen = stroke.after;
    }
    return cost;
}

// Puts the cursor on screen cell (row, cell), whose look comes next, the
// cheapest way counting the colours it then needs: where it is, rewriting the
// cells it skips, cursor forward, CR LF to the next row, or an absolute move.
void TerminalRenderer::moveTo(int row, int cell, const std::array<CellLook, kCells>& looks, std::string& out) {
    const int width = layout_.cellColumns;
    const int originColumn = layout_.originColumn;
    const int targetRow = layout_.originRow + row - layout_.firstRow;
    const int targetColumn = originColumn + cell * width;
    if (cursorRow_ == targetRow && cursorColumn_ == targetColumn) return;
    const CellLook& target = looks[static_cast<std::size_t>(row * kScreenColumns + cell)];
    enum class Way { Position, Forward, Rewrite, NextLine } way = Way::Position;
    int jump = positionCost(targetRow, targetColumn);
    if (cursorRow_ == targetRow && cursorColumn_ >= originColumn && cursorColumn_ < targetColumn) {
        const int skipped = targetColumn - cursorColumn_;
        if (forwardCost(skipped) < jump) way = Way::Forward, jump = forwardCost(skipped);
    }
    if (cursorRow_ >= 0 && cursorRow_ == targetRow - 1) {
        const int nextLine = 2 + (targetColumn == 0 ? 0 : forwardCost(targetColumn));
        if (nextLine < jump) way = Way::NextLine, jump = nextLine;
    }
    if (cursorRow_ == targetRow && cursorColumn_ >= originColumn && cursorColumn_ < targetColumn) {
        Pen pen = pen_;
        const int rewrite = gapRewriteCost(row, (cursorColumn_ - originColumn) / width, cell, looks, pen);
        if (rewrite + strokeFor(pen, target).cost < jump + strokeFor(pen_, target).cost) way = Way::Rewrite;
    }
    switch (way) {
    case Way::Position: appendPosition(out, targetRow, targetColumn); break;
    case Way::Forward: appendForward(out, targetColumn - cursorColumn_); break;
    case Way::NextLine:
        out += "\r\n";
        if (targetColumn != 0) appendForward(out, targetColumn);
        break;
    case Way::Rewrite:
        for (int column = (cursorColumn_ - originColumn) / width; column < cell; ++column) {
            const CellLook& look = looks[static_cast<std::size_t>(row * kScreenColumns + column)];
            setPen(look, out);
            out += cellTexts_[look.glyph];
        }
        break;
    }
    cursorRow_ = targetRow;
    cursorColumn_ = targetColumn;
}

// Sends the colours the look needs that differ from the ones in force, in one SGR.
void TerminalRenderer::setPen(const CellLook& look, std::string& out) {
    const Stroke stroke = strokeFor(pen_, look);
    appendChange(pen_, stroke.after, out);
    pen_ = stroke.after;
}

void TerminalRenderer::writeCell(int cell, const CellLook& look, std::string& out) {
    setPen(look, out);
    out += cellTexts_[look.glyph];
    shown_[static_cast<std::size_t>(cell)] = look;
    cursorColumn_ += layout_.cellColumns;
    // At the right edge the terminal waits to wrap; where it then stands
    // depends on the terminal, so only an absolute move or CR is trusted.
    if (columns_ > 0 && cursorColumn_ >= columns_) cursorColumn_ = columns_;
}

void TerminalRenderer::render(const DisplayMemory& display, std::string& out) {
    if (!layout_.fits) {
        if (!messageShown_) renderTooSmall(out);
        return;
    }
    std::array<CellLook, kCells> looks;
    for (int cell = 0; cell < kCells; ++cell)
        looks[static_cast<std::size_t>(cell)] =
            cellLook(display[static_cast<std::size_t>(2 * cell)], display[static_cast<std::size_t>(2 * cell + 1)]);
    const std::size_t start = out.size();
    out += kSynchronizedUpdateBegin;
    const std::size_t bodyStart = out.size();
    if (repaintNeeded_) repaintBackground(out);
    repaintNeeded_ = false;
    const int firstCell = layout_.firstRow * kScreenColumns;
    const int endCell = firstCell + layout_.rowCount * kScreenColumns;
    for (int cell = firstCell; cell < endCell; ++cell) {
        const CellLook& look = looks[static_cast<std::size_t>(cell)];
        if (look == shown_[static_cast<std::size_t>(cell)]) continue;
        moveTo(cell / kScreenColumns, cell % kScreenColumns, looks, out);
        writeCell(cell, look, out);
    }
    if (out.size() == bodyStart) {
        out.resize(start);
        return;
    }
    out += kSynchronizedUpdateEnd;
}

}  // namespace leafshow
