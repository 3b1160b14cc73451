// A real terminal emulator (libvterm) for tests: feed it what leafshow
// wrote, then read back every cell's glyph and colours, and the modes that
// must be put back at the end.
#pragma once

#include <string>
#include <string_view>

#include "core/machine.h"
#include "platform/ansi/terminal_renderer.h"

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace leafshow::testing {

// A colour as the terminal holds it. Entries 16-255 of the 256-colour
// palette stay indexes: emulators differ in the RGB they give them.
struct Rgb {
    int red = 0, green = 0, blue = 0;
    bool isDefault = false;  // the terminal's own default colour, not one that was set
    int paletteIndex = -1;   // 16..255 when set as a 256-colour index
    bool operator==(const Rgb&) const = default;
};

struct TerminalCell {
    std::string text;  // UTF-8; an untouched cell reads " "
    Rgb foreground, background;
};

class VtermScreen {
public:
    // The first 16 palette entries are the CGA colours in ANSI order, as a
    // user would set them up for this program.
    VtermScreen(int columns, int rows);
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void feed(std::string_view bytes);
    void resize(int columns, int rows);
    // What the terminal answered to what it was fed (a status report for
    // CSI 5 n, its attributes for CSI c...) since the last call.
    std::string takeAnswers();

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    TerminalCell cell(int row, int column) const;
    std::string rowText(int row) const;
    bool cursorVisible() const { return cursorVisible_; }
    bool altScreen() const { return altScreen_; }
    bool penIsDefault() const;

    // Called by libvterm when the program sets a terminal property.
    void noteProperty(int property, bool value);

private:
    VTerm* vt_;
    VTermScreen* screen_;
    VTermState* state_;
    int columns_, rows_;
    bool cursorVisible_ = true;
    bool altScreen_ = false;
    std::string unfinishedUtf8_;  // the end of the last feed, until the rest of its character comes
};

// The colour a CGA colour number should show as in each colour mode.
Rgb expectedColour(TerminalColours colours, int cgaColour);

// Compares the rows of the screen the layout shows, from its origin, with
// display memory by what a viewer sees: glyph, foreground where the glyph has
// ink, background where it has room; a cell of one colour all over must be
// a blank on that colour, never a full block. Empty when equal, else the
// first difference.
std::string differenceFromDisplay(const VtermScreen& terminal, const DisplayMemory& display, TerminalColours colours,
                                  const TerminalLayout& layout);
// The whole 40x25 screen at (originRow, originColumn).
std::string differenceFromDisplay(const VtermScreen& terminal, const DisplayMemory& display, TerminalColours colours, bool narrow,
                                  int originRow, int originColumn);

// Empty when every cell outside what the layout shows is a black blank.
std::string differenceInSurround(const VtermScreen& terminal, const TerminalLayout& layout);
std::string differenceInSurround(const VtermScreen& terminal, bool narrow, int originRow, int originColumn);

}  // namespace leafshow::testing
