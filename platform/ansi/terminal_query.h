// What the program asks a terminal as the show starts, and what its answers
// say: whether it draws pixels (kitty's graphics protocol, sixel), the size
// of its cells and of the largest picture it takes, and whether it draws
// 24-bit colour.
//
// Every question goes in one batch, with the primary device attributes
// request (DA1) last: every VT100-like terminal answers that one, and
// answers in order, so whatever has not been answered when its answer comes
// is absent. The answers come back through the key decoder, as replies.
//
// Pure: the backend writes the batch, hands over the replies and decides
// with the functions below.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansi/key_decoder.h"

namespace leafshow {

// How the terminal is asked to draw the show: as text in its own font, as
// pixels through kitty's graphics protocol or sixel, or as the terminal's
// answers say (pixels where it draws them, else text).
enum class TerminalDrawing { Text, Kitty, Sixel, Auto };
// How it is drawn in the end.
enum class PixelProtocol { None, Kitty, Sixel };

struct PixelSize {
    int width = 0, height = 0;
    bool operator==(const PixelSize&) const = default;
};

// Which questions a batch asks: those about pixels (the graphics query,
// graphics attributes, cell size, version), those about colour (a 24-bit
// colour set and read back, the RGB capability, the secondary attributes).
// Inside a multiplexer, only what the multiplexer answers itself (graphics
// attributes and cell size): the strings would reach the terminal outside
// (GNU screen passes them on), which draws neither for it. DA1 ends every
// batch. Whatever a terminal does not know it ignores, except the graphics
// query, which one that knows no APC string may print: the batch is sent
// concealed, and the first frame clears the screen.
struct TerminalQuestions {
    bool pixels = false;
    bool colours = false;
    bool multiplexer = false;
};
std::string questionBatch(TerminalQuestions questions);

// The colour set and read back: the show's brown, which neither the 256
// colours nor the 16 hold, so a terminal that maps 24-bit colour to its
// palette cannot answer with it.
inline constexpr int kProbeColour[3] = {170, 85, 0};

class TerminalAnswers {
public:
    // Takes one reply to the batch. True when it was the last (DA1's).
    bool take(const TerminalReply& reply);
    bool complete() const { return complete_; }

    // The graphics query was answered OK.
    bool kittyGraphics() const { return kittyGraphics_; }
    // DA1 lists attribute 4, sixel graphics.
    bool listsSixel() const;
    std::optional<long> colourRegisters() const { return colourRegisters_; }
    std::optional<PixelSize> largestSixelPicture() const { return largestSixel_; }
    // A cell's size as CSI 16 t answered it.
    std::optional<PixelSize> cellSize() const { return cellSize_; }
    // The terminal said it draws 24-bit colour: it read the colour set back
    // as set, it has the RGB capability, or it answered as a terminal does
    // that draws it and cannot say so (mlterm's secondary attributes, st's
    // attributes under its own TERM).
    bool trueColour(std::string_view term) const;
    // xterm before patch 369 had mode 80 (DECSDM) the wrong way round: set,
    // it scrolled sixel pictures from the cursor instead of placing them at
    // the top left.
    bool sixelDisplayModeInverted() const;

private:
    bool complete_ = false;
    bool kittyGraphics_ = false;
    bool readBackTrueColour_ = false;
    bool rgbCapability_ = false;
    std::vector<long> attributes_;
    std::optional<long> secondaryType_;
    std::optional<long> colourRegisters_;
    std::optional<PixelSize> largestSixel_;
    std::optional<PixelSize> cellSize_;
    std::string version_;
};

// Inside tmux or GNU screen: what the terminal outside answers is not what
// the multiplexer draws.
bool insideMultiplexer(const char* tmux, const char* sty, const char* term);

// The sixel pictures need the 16 colours at once.
inline constexpr long kSixelRegistersNeeded = 16;

// What draws the show. Kitty and sixel asked for are drawn whatever the
// answers; auto takes kitty's protocol where it answered, sixel where DA1
// lists it (with 16 registers at least, as many as the terminal has when it
// does not say), and text elsewhere, and always where the size of a cell in
// pixels is unknown. Inside a multiplexer only sixel counts, as the
// multiplexer itself says it with its own DA1.
PixelProtocol choosePixelProtocol(TerminalDrawing drawing, const TerminalAnswers& answers, bool multiplexer, bool cellSizeKnown);

}  // namespace leafshow
