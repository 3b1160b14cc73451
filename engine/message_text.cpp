/*
 * Runs the presentation's start-up on a throwaway screen and cuts the scroll text it leaves behind
 * into trimmed UTF-8 paragraphs.
 */
#include "engine/message_text.h"

#include "core/cp437.h"
#include "engine/presentation.h"

namespace leafshow {

namespace {

constexpr std::size_t kParagraphBreak = 4;  // blanks in a row

std::string utf8Of(std::string_view text) {
    std::string out;
    for (const char c : text) appendUtf8(out, cp437ToUnicode(static_cast<std::uint8_t>(c)));
    return out;
}

}  // namespace

// Built on a screen nobody sees, so the text is exactly what the scroller carries.
std::variant<std::vector<std::string>, Fault> messageParagraphs(ContentRecords content) {
    TextScreen scratch;
    Presentation presentation(scratch);
    ContentStream stream(content);
    if (auto fault = presentation.startUp(stream)) return *fault;
    const std::string_view text = presentation.ScrollText;
    std::vector<std::string> paragraphs;
    for (std::size_t at = text.find_first_not_of(' '); at != std::string_view::npos;) {
        std::size_t end = text.find(std::string_view("    ", kParagraphBreak), at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(at, end - at);
        // A part starts at a non-blank, so find_last_not_of finds something here and a paragraph
        // is not empty.
        paragraphs.push_back(utf8Of(part.substr(0, part.find_last_not_of(' ') + 1)));
        // Searching on from the break skips its whole run, so seven blanks still make one break;
        // at the text's end this gives npos and stops the loop.
        at = text.find_first_not_of(' ', end);
    }
    return paragraphs;
}

}  // namespace leafshow
