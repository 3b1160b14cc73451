// Writes what leafshow's manual page and its options page say of the
// options, from the option table, so that neither can drift from it or from
// --help. The build runs it; the install takes both from the build.
//
//   leafshow_option_docs TEMPLATE MANUAL PAGE
//
// TEMPLATE is the manual page with its version filled in: its marker lines
// become the OPTIONS entries and the exit statuses, and the whole is written
// to MANUAL. PAGE is the options page in Markdown (docs/options.md). Both
// take a sentence a line, so that a change to one reads as one in a diff.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "platform/posix/output_file.h"

namespace leafshow {
namespace {

constexpr const char* kOptionsMarker = ".\\\" leafshow: the options";
constexpr const char* kExitStatusMarker = ".\\\" leafshow: the exit statuses";

const char* const kIntro =
    "An option that does not apply where the show plays (the headings below say where each applies), a second place to play, "
    "or an option given twice is a bad command line (exit status 2).";

// A run of text and whether it is literal, set apart as something to type.
struct Piece {
    std::string text;
    bool literal;
};

bool isSpelling(const std::string& word) {
    if (word == "-" || word == "--") return true;
    for (const OptionRow& row : optionTable()) {
        if (word == row.name || (row.alias && word == row.alias)) return true;
    }
    return false;
}

// Literal are `quoted` runs and, outside them, the words that are option
// spellings (or a lone - or --), so the table's texts need no markup for them.
std::vector<Piece> piecesOf(const std::string& text) {
    std::vector<Piece> pieces;
    const auto plain = [&](char c) {
        if (pieces.empty() || pieces.back().literal) pieces.push_back({"", false});
        pieces.back().text += c;
    };
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t close = text[i] == '`' ? text.find('`', i + 1) : std::string::npos;
        if (close != std::string::npos) {
            pieces.push_back({text.substr(i + 1, close - i - 1), true});
            i = close + 1;
            continue;
        }
        if (text[i] == '-' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '(')) {
            std::size_t end = i;
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
            if (isSpelling(text.substr(i, end - i))) {
                pieces.push_back({text.substr(i, end - i), true});
                i = end;
                continue;
            }
        }
        plain(text[i++]);
    }
    return pieces;
}

// A sentence ends at ". " outside `quotes`.
std::vector<std::string> sentencesOf(const std::string& text) {
    std::vector<std::string> sentences;
    std::string sentence;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '`') quoted = !quoted;
        if (text[i] == ' ' && !quoted && i > 0 && text[i - 1] == '.') {
            sentences.push_back(sentence);
            sentence.clear();
        } else {
            sentence += text[i];
        }
    }
    if (!sentence.empty()) sentences.push_back(sentence);
    return sentences;
}

// The table's extras after an option's own text: what it cannot go with,
// and the advice its refusal gives.
std::string entryText(const OptionRow& row) {
    std::string text = optionDetails(row.id);
    if (clashesOf(row)) text += " Not with " + eitherOf(clashesOf(row)) + ".";
    if (row.refusedHint) {
        std::string hint = row.refusedHint;
        hint[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(hint[0])));
        text += " " + hint + ".";
    }
    return text;
}

std::vector<std::string> spellingsOf(const OptionRow& row) {
    std::vector<std::string> spellings{row.name};
    if (row.alias) spellings.emplace_back(row.alias);
    return spellings;
}

// roff: a backslash is \e and a minus sign in what is typed \-, a line may
// not begin with a request's '.' or '\'', and literal text is bold (none in
// headings, which are bold already).
std::string roffEscaped(const std::string& text, bool literal) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-' && literal) out += "\\-";
        else out += c;
    }
    return out;
}

std::string roffLine(const std::string& text, bool fonts = true) {
    std::string line;
    for (const Piece& piece : piecesOf(text)) {
        const std::string escaped = roffEscaped(piece.text, piece.literal);
        line += piece.literal && fonts ? "\\fB" + escaped + "\\fR" : escaped;
    }
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) line.insert(0, "\\&");
    return line;
}

std::string roffParagraph(const std::string& text) {
    std::string out;
    for (const std::string& sentence : sentencesOf(text)) out += roffLine(sentence) + "\n";
    return out;
}

std::string manualOptions() {
    std::string text = roffParagraph(kIntro);
    for (const std::string& note : optionNotes()) text += ".PP\n" + roffParagraph(note);
    std::string heading;
    for (const OptionRow& row : optionTable()) {
        if (optionHeading(row) != heading) {
            heading = optionHeading(row);
            text += ".SS " + roffLine(heading, false) + "\n";
        }
        bool first = true;
        for (const std::string& spelling : spellingsOf(row)) {
            text += first ? ".TP\n" : ".TQ\n";
            first = false;
            if (row.valueName) text += ".BI " + roffEscaped(spelling, true) + " \" " + row.valueName + "\"\n";
            else text += ".B " + roffEscaped(spelling, true) + "\n";
        }
        text += roffParagraph(entryText(row));
    }
    return text;
}

// Markdown: literal text in backquotes, and what would be taken for markup
// outside them escaped.
std::string markdownLine(const std::string& text) {
    std::string line;
    for (const Piece& piece : piecesOf(text)) {
        if (piece.literal) {
            line += "`" + piece.text + "`";
            continue;
        }
        for (char c : piece.text) {
            if (std::string("\\*_[]<>|").find(c) != std::string::npos) line += '\\';
            line += c;
        }
    }
    return line;
}

std::string markdownParagraph(const std::string& text) {
    std::string out;
    for (const std::string& sentence : sentencesOf(text)) out += markdownLine(sentence) + "\n";
    return out + "\n";
}

std::string optionsPage() {
    std::string text =
        "# leafshow's options\n"
        "\n"
        "<!-- Made from the option table (app/options.cpp and app/option_details.cpp) when leafshow is built, as its help,\n"
        "     manual page and shell completions are: change the table, and copy the build's docs/options.md here. -->\n"
        "\n"
        "As `leafshow --help` and `man leafshow` list them, by where they apply.\n" +
        markdownParagraph(kIntro);
    for (const std::string& note : optionNotes()) text += markdownParagraph(note);
    std::string heading;
    for (const OptionRow& row : optionTable()) {
        if (optionHeading(row) != heading) {
            heading = optionHeading(row);
            text += "## " + markdownLine(heading) + "\n\n";
        }
        std::string tag;
        for (const std::string& spelling : spellingsOf(row)) {
            tag += (tag.empty() ? "### `" : ", `") + spelling + (row.valueName ? std::string(" ") + row.valueName : "") + "`";
        }
        text += tag + "\n\n" + markdownParagraph(entryText(row));
    }
    text += "## Exit status\n\n" + markdownParagraph(exitStatusText());
    text.pop_back();  // one newline at the end
    return text;
}

// The template with each marker line replaced; nothing when a marker is
// missing, since the page would then lack what it stands for.
std::optional<std::string> manualPage(const std::string& templateText) {
    const std::pair<const char*, std::string> parts[] = {{kOptionsMarker, manualOptions()},
                                                         {kExitStatusMarker, roffParagraph(exitStatusText())}};
    std::string page;
    int found = 0;
    std::istringstream lines(templateText);
    for (std::string line; std::getline(lines, line);) {
        bool replaced = false;
        for (const auto& [marker, text] : parts) {
            if (line != marker) continue;
            page += text;
            replaced = true;
            ++found;
        }
        if (!replaced) page += line + "\n";
    }
    if (found != static_cast<int>(std::size(parts))) return std::nullopt;
    return page;
}

}  // namespace
}  // namespace leafshow

int main(int argc, char** argv) {
    using namespace leafshow;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s TEMPLATE MANUAL PAGE\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream templateText;
    templateText << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "%s: cannot read '%s'\n", argv[0], argv[1]);
        return 1;
    }
    const auto manual = manualPage(templateText.str());
    if (!manual) {
        std::fprintf(stderr, "%s: '%s' lacks a line '%s' or '%s'\n", argv[0], argv[1], kOptionsMarker, kExitStatusMarker);
        return 1;
    }
    for (const auto& [path, text] : {std::pair<const char*, std::string>{argv[2], *manual}, {argv[3], optionsPage()}}) {
        if (auto problem = writeWholeFile(path, text)) {
            std::fprintf(stderr, "%s: %s\n", argv[0], problem->c_str());
            return 1;
        }
    }
    return 0;
}
