// The show as pixels in a terminal that draws them: the rasterizer's own
// picture of display memory, as the window and the exports draw it (4:3, or
// square pixels), at the largest whole scale that fits the terminal's
// pixels and the largest picture it takes, centred on black, sent through
// kitty's graphics protocol or as sixel.
//
// Each frame sends only what changed, as far as the protocol allows:
//   - kitty: the rectangle around the changed pixels, as a 16-colour PNG
//     (zlib-compressed), edited into the picture the terminal keeps (one
//     image of our own id), in chunks of at most 4096 base64 bytes;
//   - sixel: the bands of six pixel rows that hold changed pixels, each
//     changed pixel set in its colour and every other one left as it is
//     (transparent), in pictures of a few KB each, all placed at the top
//     left of the screen (sixel display mode, DECSDM) so none scrolls it.
// A too small terminal gets the request for room as text, as the text
// drawing makes it.
//
// Like TerminalRenderer, it owns no file: the backend writes what it
// returns, frames as synchronized updates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/machine.h"
#include "platform/ansi/terminal_query.h"
#include "platform/ansi/terminal_renderer.h"
#include "render/rasterizer.h"

namespace leafshow {

// The terminal in cells and pixels.
struct TerminalPixelArea {
    int columns = 0, rows = 0;
    PixelSize cell;
    std::optional<PixelSize> largestPicture;  // none: the whole area
};

// Where the picture stands in the terminal's pixels, or the least size in
// cells that would hold it at scale 1.
struct PixelLayout {
    bool fits = false;
    int scale = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int neededColumns = 0, neededRows = 0;
    bool operator==(const PixelLayout&) const = default;
};

// Scales 1 to 8, as the exports have them.
inline constexpr int kLargestPixelScale = 8;

PixelLayout choosePixelLayout(const TerminalPixelArea& area, bool squarePixels, const Font& font);

// A 16-colour palette PNG of a rectangle of the picture (CGA colours, four
// bits a pixel; a row that repeats the one above filtered to nothing).
std::string indexedPng(const IndexedImage& picture, int x, int y, int width, int height);

// Base64 of bytes, as RFC 4648 has it, with padding.
std::string base64(std::string_view bytes);

// The id of the one image kitty keeps for the show.
inline constexpr int kKittyImageId = 7419;

class PixelRenderer {
public:
    // sixelModeInverted: the terminal takes mode 80 set to scroll sixel
    // pictures, as xterm did before patch 369.
    PixelRenderer(PixelProtocol protocol, TerminalColours surroundColours, bool squarePixels, bool sixelModeInverted = false);

    PixelProtocol protocol() const { return protocol_; }
    const PixelLayout& layout() const { return layout_; }
    bool fits() const { return layout_.fits; }

    // The terminal's size in cells and pixels. The next render repaints.
    void resize(const TerminalPixelArea& area);
    // The terminal may show anything now: the next render repaints.
    void invalidate();
    // Appends what brings the terminal from what it shows to display, as one
    // synchronized update; nothing when nothing changed.
    void render(const DisplayMemory& display, std::string& out);

    // Sent once the pixels are to be drawn: sixel's display mode.
    std::string enterSequence() const;
    // What removes every picture and puts the modes back, before the text
    // drawing's own restore.
    std::string restoreSequence() const;
    // What follows a frame cut short between two sequences: kitty's chunked
    // transfer ended by its last chunk (which does nothing when no transfer
    // is open).
    std::string cutShortSequence() const;

private:
    void repaint(std::string& out);
    void renderTooSmall(std::string& out);
    void appendKitty(std::string& out, bool whole);
    void appendSixel(std::string& out, bool whole);

    PixelProtocol protocol_;
    TerminalColours surroundColours_;
    bool squarePixels_;
    bool sixelModeInverted_;
    TerminalPixelArea area_;
    PixelLayout layout_;
    std::optional<Rasterizer> rasterizer_;
    IndexedImage picture_, shown_;
    bool repaintNeeded_ = true;
    bool imageKept_ = false;  // kitty holds our image
    bool messageShown_ = false;
};

}  // namespace leafshow
