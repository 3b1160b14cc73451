// Display memory to the bytes a terminal needs to show it. Each of the 40
// cells of a row takes two terminal columns, or one where the terminal has
// room only for that; a terminal short of rows leaves out rows that only ever
// show the field. What is shown stands centred on a black surround, glyphs
// are code page 437 sent as UTF-8 and colours come in one of three encodings.
//
// The renderer keeps what the terminal shows, so each frame sends only the
// cells whose look changed, a colour only when it differs from the one in
// force, and a cursor move only where skipping cells is cheaper than
// rewriting them. It owns no file: the backend writes what it returns, and
// the asciicast recorder records the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/machine.h"

namespace leafshow {

enum class TerminalColours { Ansi16, Palette256, TrueColour };

// Set-up: the alternate screen (the shell's screen comes back untouched) and
// no cursor. The restore undoes it and whatever a frame left in force. After a
// frame cut short (a crash, a stop signal mid-write) CAN first ends whatever
// escape sequence was left open, and the end of the synchronized update the
// frame began; a whole frame has ended its own, and a second end would be one
// the terminal never saw begin.
inline constexpr char kTerminalEnterSequence[] = "\x1b[?1049h\x1b[?25l";
inline constexpr char kTerminalRestoreSequence[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
inline constexpr char kCancelSequence = '\x18';
// ST: the end of a string (a device control string, an APC).
inline constexpr char kStringTerminator[] = "\x1b\\";
// DEC mode 2026: the terminal shows what comes between them whole, never half
// drawn. Every frame is framed by one of each.
inline constexpr char kSynchronizedUpdateBegin[] = "\x1b[?2026h";
inline constexpr char kSynchronizedUpdateEnd[] = "\x1b[?2026l";
// A device status request: the terminal answers CSI 0 n once it has
// processed everything sent before it.
inline constexpr char kStatusRequest[] = "\x1b[5n";

// Where the escape sequence, control byte or UTF-8 character that begins at
// `at` in what the renderer sends ends: the next place the bytes may be cut
// without leaving the terminal inside a sequence. A string (ESC P or ESC _
// up to ST: a picture's) is one sequence. A sequence the bytes end inside of
// ends at their end.
std::size_t sequenceEnd(std::string_view bytes, std::size_t at);
// The sequence at `at` is a string, which may be cut short inside and
// ended with ST.
bool beginsString(std::string_view bytes, std::size_t at);
// Where the string that begins at `at` may first be cut short: a graphics
// command once its keys are whole (among them the one that keeps the
// terminal from answering), a device control string anywhere.
std::size_t earliestStringCut(std::string_view bytes, std::size_t at);

// How the terminal shows one cell. A cell of one colour all over (a blank, a
// full block, a glyph in the colour of its ground) is a blank of that
// background colour, whatever it is drawn with; its foreground is kAnyColour.
struct CellLook {
    static constexpr std::int8_t kAnyColour = -1;
    std::uint8_t glyph = 0;
    std::int8_t foreground = kAnyColour;
    std::int8_t background = kAnyColour;
    bool operator==(const CellLook&) const = default;
};

CellLook cellLook(std::uint8_t glyph, std::uint8_t attribute);

// The xterm 256-colour index nearest to an 0xRRGGBB colour (tmux's rule:
// the nearer of the closest cube colour and the closest grey).
int nearestXterm256(std::uint32_t rgb);

// The parameters of one SGR colour: "38;2;170;85;0", "38;5;130", "33"...
std::string colourParameters(TerminalColours colours, int cgaColour, bool background);

// The UTF-8 text one cell is drawn with: one glyph, or in two-column mode the
// glyph and a blank (block and shade glyphs twice, half blocks split).
std::string cellText(std::uint8_t glyph, bool narrow);

// Terminal columns a cell takes: Fit takes two where the terminal is wide
// enough for them and one where it is wide enough only for that.
enum class CellWidth { Fit, One, Two };

// Rows 0, 23 and 24 only ever show the field; a terminal short of rows gives
// them up in this order, so 24 rows keep a field row above and below the leaf.
inline constexpr int kRowsGivenUpFirst[] = {24, 0, 23};
inline constexpr int kFewestRowsShown = kScreenRows - static_cast<int>(std::size(kRowsGivenUpFirst));

// Which part of the screen a terminal shows, and where.
struct TerminalLayout {
    bool fits = true;
    int cellColumns = 2;                       // terminal columns a cell
    int firstRow = 0, rowCount = kScreenRows;  // the screen rows shown
    int originRow = 0, originColumn = 0;       // where the first of them starts
    int neededColumns = 0, neededRows = 0;     // when it does not fit: the least that does
    bool operator==(const TerminalLayout&) const = default;
};

// The layout for a terminal of columns x rows; 0 x 0 (it cannot say) is
// taken as large enough for the whole screen.
TerminalLayout chooseTerminalLayout(CellWidth width, int columns, int rows);

// The lines asking for a terminal of at least neededColumns x neededRows,
// wrapped at spaces to fit in columns x rows: as much of the request as fits,
// at worst the size alone, and a lone "!" where not even that does.
std::vector<std::string> tooSmallLines(int neededColumns, int neededRows, int columns, int rows);
// The request for room as a synchronized update of its own: the terminal
// cleared to black, the lines in light grey, centred.
void appendRequestForRoom(std::string& out, TerminalColours colours, int neededColumns, int neededRows, int columns, int rows);

class TerminalRenderer {
public:
    TerminalRenderer(TerminalColours colours, CellWidth width);

    TerminalColours colours() const { return colours_; }
    // The size of what is shown; the whole screen until a resize says otherwise.
    int columnsShown() const { return kScreenColumns * layout_.cellColumns; }
    int rowsShown() const { return layout_.rowCount; }

    // The terminal is columns x rows (0 x 0 when it cannot say). The next
    // render repaints in full what fits, centred, or asks for room.
    void resize(int columns, int rows);
    // The terminal may show anything now (it was handed back to the shell
    // and taken again): the next render repaints in full.
    void invalidate();
    bool fits() const { return layout_.fits; }

    // Appends what brings the terminal from what it shows to display, framed
    // as one synchronized update; appends nothing when nothing changed.
    void render(const DisplayMemory& display, std::string& out);

private:
    // The colours in force at the terminal, and whether they are reversed.
    struct Pen {
        static constexpr int kUnknown = -2;
        int foreground = kUnknown;
        int background = kUnknown;
        bool reversed = false;
    };
    // The pen a cell is drawn with, and the bytes of the change to it.
    struct Stroke {
        Pen after;
        int cost = 0;
    };

    void setCellColumns(int cellColumns);
    void repaintBackground(std::string& out);
    void renderTooSmall(std::string& out);
    void moveTo(int row, int cell, const std::array<CellLook, kScreenColumns * kScreenRows>& looks, std::string& out);
    int gapRewriteCost(int row, int fromCell, int toCell, const std::array<CellLook, kScreenColumns * kScreenRows>& looks, Pen& pen) const;
    Stroke strokeFor(const Pen& pen, const CellLook& look) const;
    int changeCost(const Pen& from, const Pen& to) const;
    void appendChange(const Pen& from, const Pen& to, std::string& out) const;
    void setPen(const CellLook& look, std::string& out);
    void writeCell(int cell, const CellLook& look, std::string& out);

    TerminalColours colours_;
    CellWidth width_;
    TerminalLayout layout_;
    std::array<std::string, 256> cellTexts_;  // for layout_.cellColumns
    std::array<std::string, 16> foregroundParameters_, backgroundParameters_;

    int columns_ = 0, rows_ = 0;  // the terminal; 0 when unknown
    bool repaintNeeded_ = true;   // the terminal's contents are unknown
    bool messageShown_ = false;

    std::array<CellLook, kScreenColumns * kScreenRows> shown_{};
    Pen pen_;
    int cursorRow_ = -1, cursorColumn_ = -1;  // terminal cell, -1 when unknown
};

}  // namespace leafshow
