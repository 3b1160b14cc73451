/*
 * Builds the string of queries sent to a terminal and turns the replies into a choice between
 * kitty graphics, sixel and text, and a verdict on 24-bit colour. The string from questionBatch
 * goes out once, and the replies then go one at a time through TerminalAnswers::take, which stores
 * what each says until the DA1 answer closes the set. The other methods and choosePixelProtocol
 * only read that stored state, so their results are settled once take has returned true.
 */
#include "platform/ansi/terminal_query.h"

#include <algorithm>
#include <cstring>

namespace leafshow {

namespace {

// The parameters of an SGR as text: "0;38:2::170:85:0" gives "0" and
// "38:2::170:85:0".
std::vector<std::string> split(std::string_view text, char at) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Runs one step past the end so that the last part is closed too. Empty parts are kept: the
    // empty colour space in "38:2::170:85:0" still counts, giving six parts.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != at) continue;
        parts.emplace_back(text.substr(start, i - start));
        start = i + 1;
    }
    return parts;
}

// The SGR of a status string holds the probe colour as a foreground, in
// either spelling: 38;2;R;G;B, or 38:2:R:G:B with or without a colour space
// before R.
bool holdsProbeColour(std::string_view sgr) {
    const std::string colour[3] = {std::to_string(kProbeColour[0]), std::to_string(kProbeColour[1]), std::to_string(kProbeColour[2])};
    const std::vector<std::string> parameters = split(sgr, ';');
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i] == "38" && i + 4 < parameters.size() && parameters[i + 1] == "2" && parameters[i + 2] == colour[0] &&
            parameters[i + 3] == colour[1] && parameters[i + 4] == colour[2])
            return true;
        const std::vector<std::string> sub = split(parameters[i], ':');
        // Five parts mean no colour space, six mean one before R. Counting from the end finds R in
        // both: index 2 in "38:2:170:85:0", 3 in "38:2::170:85:0".
        if (sub.size() < 5 || sub.size() > 6 || sub[0] != "38" || sub[1] != "2") continue;
        const std::size_t r = sub.size() - 3;
        if (sub[r] == colour[0] && sub[r + 1] == colour[1] && sub[r + 2] == colour[2]) return true;
    }
    return false;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string questionBatch(TerminalQuestions questions) {
    std::string batch = "\x1b[8m";
    if (questions.pixels && !questions.multiplexer) batch += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
    if (questions.pixels) batch += "\x1b[?1;1;0S\x1b[?2;1;0S\x1b[16t";
    if (questions.colours && !questions.multiplexer) {
        // The colour has to be set before the status request that follows it, which reports the
        // SGR in force at that moment.
        batch += "\x1b[38;2;" + std::to_string(kProbeColour[0]) + ';' + std::to_string(kProbeColour[1]) + ';' +
                 std::to_string(kProbeColour[2]) + "m\x1bP$qm\x1b\\";
        batch += "\x1bP+q524742\x1b\\";  // RGB, hex-encoded
        batch += "\x1b[>c";
    }
    if (questions.pixels && !questions.multiplexer) batch += "\x1b[>0q";
    // The reset ends both the concealment and the probe colour, so neither stays in force after
    // the batch.
    batch += "\x1b[0m\x1b[c";
    return batch;
}

bool TerminalAnswers::take(const TerminalReply& reply) {
    if (complete_) return false;
    const std::vector<long> numbers = reply.numbers();
    switch (reply.kind) {
    case TerminalReply::Kind::Graphics:
        // "i=31;OK", or an error after the ';'.
        if (startsWith(reply.text, "i=31;")) kittyGraphics_ = reply.text == "i=31;OK";
        return false;
    case TerminalReply::Kind::DeviceControl:
        // Drops the three bytes of "1$r" and the final "m": "1$r0;8;38:2::170:85:0m" leaves
        // "0;8;38:2::170:85:0".
        if (startsWith(reply.text, "1$r")) readBackTrueColour_ = holdsProbeColour(reply.text.substr(3, reply.text.size() - 4));
        else if (startsWith(reply.text, "1+r524742")) rgbCapability_ = true;
        else if (startsWith(reply.text, ">|")) version_ = reply.text.substr(2);
        return false;
    case TerminalReply::Kind::Control: break;
    }
    if (reply.marker == '?' && reply.final == 'c') {
        attributes_ = numbers;
        complete_ = true;
        return true;
    }
    if (reply.marker == '>' && reply.final == 'c') {
        secondaryType_ = numbers[0];
    } else if (reply.marker == '?' && reply.final == 'S' && numbers.size() >= 3 && numbers[1] == 0) {
        // The first good answer of each: one terminal answers a question it
        // took for another with a failure of the first.
        if (numbers[0] == 1 && !colourRegisters_) colourRegisters_ = numbers[2];
        // The limit is applied while the value is still a long, so the cast to int cannot
        // overflow. "?2;0;480;312S" gives 480 by 312.
        if (numbers[0] == 2 && numbers.size() >= 4 && !largestSixel_ && numbers[2] > 0 && numbers[3] > 0)
            largestSixel_ = PixelSize{static_cast<int>(std::min(numbers[2], 100'000L)), static_cast<int>(std::min(numbers[3], 100'000L))};
    } else if (reply.marker == 0 && reply.final == 't' && numbers.size() >= 3 && numbers[0] == 6 && numbers[1] > 0 && numbers[2] > 0) {
        // The reply gives height before width: "6;20;9t" is a cell 9 wide and 20 high.
        cellSize_ = PixelSize{static_cast<int>(std::min(numbers[2], 10'000L)), static_cast<int>(std::min(numbers[1], 10'000L))};
    }
    return false;
}

bool TerminalAnswers::listsSixel() const {
    // The first number is the terminal's class, not an attribute, so the search starts after it;
    // an empty list has nothing to skip.
    return std::find(attributes_.begin() + (attributes_.empty() ? 0 : 1), attributes_.end(), 4) != attributes_.end();
}

bool TerminalAnswers::trueColour(std::string_view term) const {
    if (readBackTrueColour_ || rgbCapability_) return true;
    if (secondaryType_ == 24) return true;  // mlterm
    // st answers DA1 as a VT102 and nothing else that is asked.
    const bool stTerm = term == "st" || startsWith(term, "st-");
    // The list must be exactly {6}. The Linux console answers the same, so only TERM tells the two
    // apart.
    return stTerm && complete_ && attributes_ == std::vector<long>{6} && !secondaryType_;
}

bool TerminalAnswers::sixelDisplayModeInverted() const {
    if (!startsWith(version_, "XTerm(")) return false;
    long patch = 0;
    // Reads the digits after "XTerm(": 366 counts as inverted, 379 does not. Stopping at 100,000
    // keeps a long run of digits from overflowing, and no digits leave 0, which is not inverted.
    for (std::size_t i = 6; i < version_.size() && version_[i] >= '0' && version_[i] <= '9' && patch < 100'000; ++i)
        patch = patch * 10 + (version_[i] - '0');
    return patch > 0 && patch < 369;
}

bool insideMultiplexer(const char* tmux, const char* sty, const char* term) {
    const std::string_view name = term ? term : "";
    // A variable that is set but empty counts as unset.
    return (tmux && *tmux) || (sty && *sty) || startsWith(name, "screen") || startsWith(name, "tmux");
}

PixelProtocol choosePixelProtocol(TerminalDrawing drawing, const TerminalAnswers& answers, bool multiplexer, bool cellSizeKnown) {
    switch (drawing) {
    case TerminalDrawing::Text: return PixelProtocol::None;
    case TerminalDrawing::Kitty: return PixelProtocol::Kitty;
    case TerminalDrawing::Sixel: return PixelProtocol::Sixel;
    case TerminalDrawing::Auto: break;
    }
    if (!cellSizeKnown) return PixelProtocol::None;
    // Kitty's protocol wins where both are offered; inside a multiplexer the choice falls through
    // to sixel.
    if (answers.kittyGraphics() && !multiplexer) return PixelProtocol::Kitty;
    if (answers.listsSixel() && answers.colourRegisters().value_or(kSixelRegistersNeeded) >= kSixelRegistersNeeded)
        return PixelProtocol::Sixel;
    return PixelProtocol::None;
}

}  // namespace leafshow
