/*
 * Holds the long description of each option and hands it out by id as a constant string. The
 * manual page and the options page are built from these texts: entryText() in app/option_docs.cpp
 * appends the clashes and the refusal hint from the option's table row, sentencesOf() puts a
 * sentence on each line, and piecesOf() sets literal words apart. So a text ends with a full stop,
 * has ". " outside backquotes only where a sentence ends, writes option names bare and puts other
 * literal words in backquotes.
 */
#include "app/options.h"

namespace leafshow {

// The switch names every option, so a new one without its paragraph does
// not compile (-Wswitch).
const char* optionDetails(OptionId id) {
    // There is no default label, because one would silence -Wswitch for an option left out. What
    // is returned points to string literals, which last for the whole run and are not to be freed.
    switch (id) {
    case OptionId::Headless:
        return "an emulated screen, keyboard and clock, as fast as frames can be computed. "
               "A run that reads no keys and keeps only its last frame (--png, --dump-screen) skips the frames before --to "
               "as --from does: the last frame is the same, at once.";
    case OptionId::Window:
        return "a window that looks like a real 40-column text mode: every cell drawn from an 8 by 8 font in the exact CGA "
               "colours (brown is AA5500), pixels 1.2 times taller than wide, so that 320 by 200 becomes a 4:3 picture. "
               "It opens at 960 by 720 (640 by 480 or 320 by 240 when the desktop is smaller), can be resized, and always "
               "shows the largest picture of its shape that fits, with black bars. "
               "Alt+Enter or F11 switches to the full screen and back. "
               "Without a display (neither X11 nor Wayland) the program reports \"Illegal function call\" with the cause "
               "on a second line.";
    // settleRange() in app/options.cpp enforces the order. Equal numbers pass and play that one
    // frame.
    case OptionId::From:
        return "start at frame N; earlier frames are skipped, not shown, and frame N is the frame a whole run shows. "
               "--from must not be after --to.";
    // The number 8707 also stands in the --to row's help and in settleRange()'s hint in
    // app/options.cpp, so the three change together.
    case OptionId::To:
        return "end after frame N has been shown. "
               "The message has scrolled by in full at frame 8707.";
    // entryText() adds the row's hint after this, with a capital and a full stop: "In the
    // terminal, redirect standard input."
    case OptionId::Keys: return "take one key byte per frame from FILE (`-` is standard input); its end ends the program as Esc does.";
    case OptionId::DumpScreen: return "at the end, write the 2000 bytes of display memory (glyph and attribute per cell, row by row).";
    case OptionId::Png: return "save the last frame as a 16-colour PNG.";
    // A tick lasts 65536/1193182 s, about 5.49 hundredths, which no whole delay can match.
    // GifExport takes each delay as the difference of two times counted from the first frame, so
    // the rounding does not add up over a long animation.
    case OptionId::Gif:
        return "save frames --from to --to as a looping animated GIF; each frame stores only the rectangle that changed, "
               "with delays of 5 or 6 hundredths of a second that keep the total within 0.01 s of the true time.";
    // The 4:3 claim in numbers: pixels 5 wide and 6 tall stretch 640 by 400 to 640 by 480.
    case OptionId::Y4m:
        return "save frames --from to --to as YUV4MPEG2 video at the exact tick rate (F1193182:65536), BT.601 limited "
               "range. "
               "Frames keep square pixels (640 by 400 at scale 2) and the header says A5:6, so players show 4:3; the video "
               "is 4:2:0 at even scales (exact, each 2 by 2 block being one pixel) and 4:4:4 at odd ones, which many "
               "players cannot show: convert it with `ffmpeg -pix_fmt yuv420p`.";
    // A headless recording without --to ends after kDefaultExportFrames frames, which
    // settleRange() fills in.
    case OptionId::Record:
        return "write everything sent to the terminal as an asciicast v2 file, one event per frame at the time it was "
               "sent, with the CGA palette as its theme (the questions the program asks the terminal left out); drawn with "
               "--draw, the graphics bytes, which play back in a terminal of the same kind with cells of the same size. "
               "A terminal that takes output slowly is sent fewer frames, so its recording has fewer too. "
               "The show never waits for the file, not even for a pipe's reader to come: the recording starts when one "
               "does, and when it falls more than 4 MiB behind, or none has come by the end, the recording is given up, "
               "the show goes on, and the program says so at the end and exits with status 1. "
               "With --headless, the terminal rendering of each frame at its tick time, on an 80 by 25 (or 40 by 25) "
               "screen, without waiting.";
    // That it cannot go with --wide is not said here: clashesOf() finds the clash from either
    // side, and entryText() adds the sentence to both entries.
    case OptionId::Narrow: return "one terminal column per cell, even where two would fit.";
    case OptionId::Wide:
        return "two terminal columns per cell, even where they do not fit (then the terminal must be at least 80 columns "
               "wide).";
    // The words named here must be those setColours() compares with, letter for letter.
    case OptionId::Colours:
        return "16, 256 or 24bit (also spelt truecolor). "
               "In the terminal, by default 24-bit colour when `COLORTERM` is truecolor or 24bit or the terminal, asked as "
               "the show starts, says it draws 24-bit colour; else 256 colours when `TERM` names them, else the 16 ANSI "
               "colours; in a headless recording, 24-bit colour.";
    case OptionId::Draw:
        return "how the terminal draws the show: text (the default), as text in the terminal's own font; kitty or sixel, "
               "as pixels, the window's own picture sent through kitty's graphics protocol or as sixel; auto, pixels "
               "where the terminal says it draws them (kitty's protocol first), else text. "
               "The terminal is asked once, as the show starts; one that answers nothing costs a second and plays as "
               "text. In the manual page: PIXELS IN THE TERMINAL.";
    case OptionId::Screensaver:
        return "every key ends the show, with exit status 0; in the window also a mouse click, a turn of the wheel or, "
               "after the first second, moving the mouse, and the pointer is hidden. "
               "Without it only Esc does.";
    case OptionId::Font:
        return "a PSF font (version 1 or 2, gzipped or not, with or without a Unicode table) instead of the built-in 8 "
               "by 8 one; its cell size sets the picture size. "
               "A font that cannot be read, or holds no font, is reported on one line naming the file and the problem, "
               "with exit status 1.";
    case OptionId::Square: return "square pixels instead of a 4:3 picture (in the terminal, where it is drawn with pixels).";
    // K = 8 gives 2560 by 1920. The limit is kLargestScale in app/options.cpp and the exports' 2
    // is kDefaultExportScale in app/export_sinks.cpp, so a change to either is made here too.
    case OptionId::Scale:
        return "picture size, K = 1 to 8, 320K by 240K with the built-in font; without it the exports are at scale 2 "
               "(640 by 480). "
               "A window larger than the desktop opens at the largest scale that fits, and the program says so on "
               "standard error.";
    case OptionId::Screenshot:
        return "at the end, save the last frame computed as PNG, as the window shows it at its last size (drawn again, "
               "not read back: also when the window was minimised, destroyed from outside or lost with its display). "
               "A signal that asks the program to end ends the show in order and the screenshot is saved. "
               "A window stretched past 16384 pixels a side or 64 megapixels is not saved: the problem is reported, "
               "an existing file is left as it was and no new one is made, and the exit status is 1.";
    case OptionId::WindowId:
        return "draw into the existing X11 window ID (decimal, or hexadecimal after 0x) at its size, following it when "
               "it is resized, instead of opening a window. "
               "The program never resizes, moves, closes or fills the screen with a window it was given. "
               "Without it, --window draws into the window `XSCREENSAVER_WINDOW` names, if it is set.";
    // The backquotes keep the whole command one literal piece. Outside them markdownLine() would
    // put a backslash before the bar.
    case OptionId::Message:
        return "print the scroller's message as UTF-8 text, a paragraph a line with a blank line between (the title, the "
               "slogan, then the whole text), and exit; to read it at leisure, search, translate or hear it "
               "(`leafshow --message | espeak-ng -v fi`).";
    case OptionId::Help: return "show the options and exit.";
    case OptionId::Version: return "show the version and exit.";
    }
    // Reached only by a value that is none of the enumerators, which a cast could make. An empty
    // text keeps the result a valid string for callers that build a std::string from it.
    return "";
}

}  // namespace leafshow
