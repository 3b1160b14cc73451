// A terminal's pixels for tests, decoded from what leafshow sends with
// --draw kitty or sixel: kitty's graphics commands (chunked base64 PNGs,
// placed at the cursor's cell, edited in place, deleted) and sixel pictures
// (registers in percent, as xterm rounds them; transparent where no bit is
// set; at the top left in sixel display mode, mode 80 as the VT340 has it,
// else at the cursor). Text is not drawn: the screen is black where no
// picture is. Whatever the protocols do not allow, or the show should never
// send, is a problem.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tests/pictures.h"

namespace leafshow::testing {

class PixelScreen {
public:
    PixelScreen(int columns, int rows, int cellWidth, int cellHeight);

    // Bytes as the terminal reads them, in pieces cut anywhere.
    void feed(std::string_view bytes);
    // The terminal was resized: what it showed is gone (as kitty and xterm
    // redraw), the cursor at the top left.
    void resize(int columns, int rows);

    // What the screen shows in its pixels, kitty's pictures over the rest.
    RgbImage shown() const;
    RgbImage shown(int x, int y, int width, int height) const;

    bool altScreen() const { return altScreen_; }
    std::size_t kittyImages() const { return images_.size(); }
    bool kittyTransferOpen() const { return transferOpen_; }
    bool sixelDisplayMode() const { return sixelDisplayMode_; }
    int sixelPictures() const { return sixelPictures_; }
    std::size_t longestKittyChunk() const { return longestChunk_; }
    // Each problem once, in the order they came.
    const std::vector<std::string>& problems() const { return problems_; }

private:
    struct Image {
        RgbImage pixels;
        int x = 0, y = 0;  // where its placement's top left is, in the screen's pixels
        bool placed = false;
    };

    void problem(const std::string& text);
    void control(std::string_view body, char final);
    void kitty(std::string_view command);
    void finishKitty();
    void sixel(std::string_view body);
    void clear();

    int columns_, rows_, cellWidth_, cellHeight_;
    RgbImage canvas_;
    std::map<int, Image> images_;
    int cursorRow_ = 0, cursorColumn_ = 0;
    bool altScreen_ = false;
    bool sixelDisplayMode_ = false;
    int sixelPictures_ = 0;

    // The command being chunked, its keys and payload so far.
    bool transferOpen_ = false;
    std::map<std::string, std::string> transferKeys_;
    std::string transferPayload_;
    std::size_t longestChunk_ = 0;

    std::string pending_;  // the start of a sequence a piece ended inside
    std::vector<std::string> problems_;
};

}  // namespace leafshow::testing
