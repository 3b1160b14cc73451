// Writes leafshow's shell completions for bash, zsh and fish from its option
// table when it is built; the install puts them where each shell looks.
//   leafshow_completions FOLDER   (FOLDER/leafshow, _leafshow, leafshow.fish)
// A value completes by its kind: a mode to its choices, a file to file
// names, a number to nothing.
#include <cstdio>
#include <string>
#include <vector>

#include "app/options.h"
#include "platform/posix/output_file.h"

namespace leafshow {
namespace {

constexpr const char* kMadeFrom = "made from leafshow's option table when leafshow was built";

std::vector<std::string> spellings(const OptionRow& row) {
    std::vector<std::string> all{row.name};
    if (row.alias) all.emplace_back(row.alias);
    return all;
}

// The help of a row as one line.
std::string description(const OptionRow& row) {
    std::string text = row.help;
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    return text;
}

// Inside single quotes, for any of the three shells.
std::string singleQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool completesFiles(const OptionRow& row) { return row.kind == ValueKind::InputFile || row.kind == ValueKind::OutputFile; }

std::string joined(const std::vector<std::string>& words, const char* between) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : between) + word;
    return text;
}

// The rows with a value of one kind, as a case pattern: "--keys|--png".
std::string casePattern(bool (*matches)(const OptionRow&)) {
    std::vector<std::string> names;
    for (const OptionRow& row : optionTable()) {
        if (!matches(row)) continue;
        for (const std::string& spelling : spellings(row)) names.push_back(spelling);
    }
    return joined(names, "|");
}

// Needs nothing beyond bash itself (no bash-completion helpers). A value
// after '=' comes as words of its own, since bash breaks words at '='
// (unless COMP_WORDBREAKS has been changed to leave it: then the option and
// the value are one word, and the value completes after the option).
std::string bashCompletion() {
    std::string text = std::string("# bash completion for leafshow, ") + kMadeFrom + ".\n";
    text +=
        "_leafshow() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev='' before=''\n"
        "    (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    if [[ $cur == = ]]; then\n"
        "        cur=''\n"
        "    elif [[ $prev == = ]] && (( COMP_CWORD > 1 )); then\n"
        "        prev=${COMP_WORDS[COMP_CWORD-2]}\n"
        "    elif [[ $cur == --*=* ]]; then\n"
        "        prev=${cur%%=*} before=${cur%%=*}= cur=${cur#*=}\n"
        "    fi\n"
        "    COMPREPLY=()\n"
        "    case $prev in\n";
    for (const OptionRow& row : optionTable()) {
        if (row.kind != ValueKind::Mode) continue;
        text += "        " + joined(spellings(row), "|") + ")\n";
        text += "            mapfile -t COMPREPLY < <(compgen -P \"$before\" -W " + singleQuoted(row.choices) + " -- \"$cur\")\n";
        text += "            return ;;\n";
    }
    text += "        " + casePattern(completesFiles) + ")\n";
    text +=
        "            compopt -o filenames 2>/dev/null\n"
        "            mapfile -t COMPREPLY < <(compgen -P \"$before\" -f -- \"$cur\")\n"
        "            return ;;\n";
    text += "        " + casePattern([](const OptionRow& row) { return row.kind == ValueKind::Number; }) + ")\n";
    text += "            return ;;\n";
    text += "    esac\n";
    std::vector<std::string> all;
    for (const OptionRow& row : optionTable()) {
        for (const std::string& spelling : spellings(row)) all.push_back(spelling);
    }
    text += "    mapfile -t COMPREPLY < <(compgen -W " + singleQuoted(joined(all, " ")) + " -- \"$cur\")\n";
    text += "}\n";
    text += "complete -F _leafshow leafshow\n";
    return text;
}

// zsh's _arguments offers an option once, as the program takes it; the
// list in parentheses before each says what it cannot go with.
std::string zshCompletion() {
    std::string text = std::string("#compdef leafshow\n# zsh completion for leafshow, ") + kMadeFrom + ".\n";
    text += "_arguments \\\n";
    for (const OptionRow& row : optionTable()) {
        std::vector<std::string> excluded;
        if (row.informational) {
            excluded = {"-", "*"};
        } else {
            for (const OptionRow& other : optionTable()) {
                const bool bothSelect = row.selects && other.selects;
                if (&other == &row || bothSelect || (clashesOf(row) & optionBit(other.id))) {
                    for (const std::string& spelling : spellings(other)) excluded.push_back(spelling);
                }
            }
        }
        std::string explanation;
        for (char c : description(row)) {
            if (c == '[' || c == ']' || c == '\\') explanation += '\\';
            explanation += c;
        }
        std::string value;
        if (row.kind != ValueKind::None) {
            const std::string action = completesFiles(row)           ? "_files"
                                       : row.kind == ValueKind::Mode ? std::string("(") + row.choices + ")"
                                                                     : " ";
            value.append(":").append(row.valueName).append(":").append(action);
        }
        for (const std::string& spelling : spellings(row)) {
            // "--from=" takes its value after '=' or as the next word; a
            // one-letter spelling takes none.
            const std::string option = spelling + (row.kind != ValueKind::None ? "=" : "");
            std::string entry = "(";
            entry.append(joined(excluded, " ")).append(")").append(option).append("[").append(explanation).append("]").append(value);
            text.append("  ").append(singleQuoted(entry)).append(" \\\n");
        }
    }
    text.erase(text.size() - 3);  // the last line's continuation
    return text + "\n";
}

std::string fishCompletion() {
    std::string text = std::string("# fish completion for leafshow, ") + kMadeFrom + ".\n";
    text += "complete -c leafshow -f\n";
    for (const OptionRow& row : optionTable()) {
        for (const std::string& spelling : spellings(row)) {
            // A one-letter spelling goes with the long one it stands for.
            if (spelling[1] != '-') continue;
            std::string line = "complete -c leafshow -l " + spelling.substr(2);
            if (row.alias && row.alias[1] != '-' && spelling == row.name) line += std::string(" -s ") + (row.alias + 1);
            if (row.kind == ValueKind::Mode) line += " -x -a " + singleQuoted(row.choices);
            else if (completesFiles(row)) line += " -r -F";
            else if (row.kind == ValueKind::Number) line += " -x";
            text += line + " -d " + singleQuoted(description(row)) + "\n";
        }
    }
    return text;
}

}  // namespace
}  // namespace leafshow

int main(int argc, char** argv) {
    using namespace leafshow;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::pair<const char*, std::string> files[] = {
        {"/leafshow", bashCompletion()}, {"/_leafshow", zshCompletion()}, {"/leafshow.fish", fishCompletion()}};
    for (const auto& [name, text] : files) {
        if (auto problem = writeWholeFile(folder + name, text)) {
            std::fprintf(stderr, "%s: %s\n", argv[0], problem->c_str());
            return 1;
        }
    }
    return 0;
}
