// --help, the manual page and the options page, all written from the option
// table, list its options in order under their headings and name no other;
// the help fits a terminal, and the committed page is the build's.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "tests/process.h"

namespace leafshow {
namespace {

using testing::leafshowBinary;
using testing::runProcess;

struct Listed {
    std::string heading;
    std::vector<std::string> spellings;  // sorted
    std::string value;                   // "" without one

    bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Listed& listed) {
    out << "[" << listed.heading << "]";
    for (const std::string& spelling : listed.spellings) out << " " << spelling;
    return out << " " << listed.value;
}

std::vector<Listed> fromTable() {
    std::vector<Listed> listed;
    for (const OptionRow& row : optionTable()) {
        Listed entry{optionHeading(row), {row.name}, row.valueName ? row.valueName : ""};
        if (row.alias) entry.spellings.emplace_back(row.alias);
        std::sort(entry.spellings.begin(), entry.spellings.end());
        listed.push_back(entry);
    }
    return listed;
}

// "--colors MODE, --colours MODE" or "-h, --help": the spellings and the
// value, which every spelling must share.
bool addSpellings(const std::string& text, Listed& entry) {
    std::stringstream parts(text);
    for (std::string part; std::getline(parts, part, ',');) {
        part.erase(0, part.find_first_not_of(' '));
        const std::size_t space = part.find(' ');
        const std::string value = space == std::string::npos ? "" : part.substr(space + 1);
        if (!entry.spellings.empty() && value != entry.value) return false;
        entry.value = value;
        entry.spellings.push_back(part.substr(0, space));
    }
    std::sort(entry.spellings.begin(), entry.spellings.end());
    return true;
}

// Headings end in ':' at the margin; an option line has its first '-' within
// the first few columns (help text goes on further in), and its spellings end
// at a run of two spaces.
std::vector<Listed> fromHelp(const std::string& help) {
    std::vector<Listed> listed;
    std::string heading;
    std::stringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != ' ' && line.back() == ':') heading = line.substr(0, line.size() - 1);
        const std::size_t start = line.find_first_not_of(' ');
        if (start == 0 || start > 6 || start == std::string::npos || line[start] != '-') continue;
        Listed entry{heading, {}, ""};
        if (!addSpellings(line.substr(start, line.find("  ", start) - start), entry)) entry.value = "(spellings disagree)";
        listed.push_back(entry);
    }
    return listed;
}

// In the OPTIONS section: ".SS" headings; ".TP" then a tag line starts an
// entry, ".TQ" then a tag line adds another spelling to it. A tag line is
// ".B \-\-name" or ".BI \-\-name " VALUE"".
std::vector<Listed> fromManual(const std::string& manual) {
    const auto roman = [](std::string text) {
        for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
        return text;
    };
    std::vector<Listed> listed;
    std::string heading;
    bool inOptions = false;
    std::string tagFor;  // ".TP" or ".TQ" when the next line is a tag
    const std::regex tag(R"re(^\.BI? (\S+)(?: " (\S+)")?$)re");
    std::stringstream lines(manual);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".SH ", 0) == 0) inOptions = line == ".SH OPTIONS";
        if (!inOptions) continue;
        if (line.rfind(".SS ", 0) == 0) heading = roman(line.substr(4));
        std::smatch match;
        if (!tagFor.empty() && std::regex_match(line, match, tag)) {
            if (tagFor == ".TP") listed.push_back({heading, {}, ""});
            Listed& entry = listed.back();
            const std::string value = match[2];
            if (tagFor == ".TP") entry.value = value;
            else if (value != entry.value) entry.value = "(spellings disagree)";
            entry.spellings.push_back(roman(match[1]));
            std::sort(entry.spellings.begin(), entry.spellings.end());
        }
        tagFor = line == ".TP" || line == ".TQ" ? line : "";
    }
    return listed;
}

// The options page: "## " headings, and "### " starts an entry with its
// spellings, "### `--colors MODE`, `--colours MODE`".
std::vector<Listed> fromPage(const std::string& page) {
    std::vector<Listed> listed;
    std::string heading;
    std::stringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        line.erase(std::remove(line.begin(), line.end(), '`'), line.end());
        if (line.rfind("## ", 0) == 0) heading = line.substr(3);
        if (line.rfind("### ", 0) != 0) continue;
        Listed entry{heading, {}, ""};
        if (!addSpellings(line.substr(4), entry)) entry.value = "(spellings disagree)";
        listed.push_back(entry);
    }
    return listed;
}

// The long options a text names, its roff escapes undone.
std::vector<std::string> longOptionsNamed(std::string text) {
    text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    std::vector<std::string> named;
    const std::regex option(R"((^|[^A-Za-z0-9_-])(--[a-z][a-z0-9-]*))");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) named.push_back((*it)[2]);
    return named;
}

std::string fileText(const char* path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(OptionDocs, EveryDocumentListsTheTable) {
    const std::vector<Listed> table = fromTable();
    const auto help = runProcess(leafshowBinary(), {"--help"});
    ASSERT_EQ(help.exitStatus, 0);
    const std::string manual = fileText(LEAFSHOW_MANUAL), page = fileText(LEAFSHOW_OPTIONS_PAGE);
    ASSERT_FALSE(manual.empty()) << LEAFSHOW_MANUAL;
    ASSERT_FALSE(page.empty()) << LEAFSHOW_OPTIONS_PAGE;
    const struct {
        const char* name;
        const std::string& text;
        std::vector<Listed> listed;
    } documents[] = {{"--help", help.out, fromHelp(help.out)},
                     {"the manual page", manual, fromManual(manual)},
                     {"the options page", page, fromPage(page)}};
    for (const auto& document : documents) {
        EXPECT_EQ(document.listed.size(), table.size()) << document.name;
        for (std::size_t i = 0; i < std::max(document.listed.size(), table.size()); ++i) {
            const Listed missing{"(nothing)", {}, ""};
            EXPECT_EQ(i < document.listed.size() ? document.listed[i] : missing, i < table.size() ? table[i] : missing)
                << document.name << ", entry " << i + 1;
        }
        // What is written by hand around the options (the manual's other
        // sections) names only options there are.
        for (const std::string& named : longOptionsNamed(document.text)) {
            const bool known = std::any_of(table.begin(), table.end(), [&](const Listed& entry) {
                return std::find(entry.spellings.begin(), entry.spellings.end(), named) != entry.spellings.end();
            });
            EXPECT_TRUE(known) << document.name << " names " << named << ", which is no option";
        }
    }
    std::stringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << "--help: " << line;
}

// docs/options.md is there for readers on the web; the build's own copy is
// the one installed, and the two must not differ.
TEST(OptionDocs, CommittedOptionsPageIsTheBuilds) {
    const std::string built = fileText(LEAFSHOW_OPTIONS_PAGE);
    ASSERT_FALSE(built.empty()) << LEAFSHOW_OPTIONS_PAGE;
    EXPECT_TRUE(fileText(LEAFSHOW_COMMITTED_OPTIONS_PAGE) == built)
        << LEAFSHOW_COMMITTED_OPTIONS_PAGE << " is not what the build makes of the option table: copy " << LEAFSHOW_OPTIONS_PAGE
        << " over it";
}

// The version is written once, in the build, and both tell it.
TEST(OptionDocs, VersionIsTheBuildsInBothPlaces) {
    const auto version = runProcess(leafshowBinary(), {"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, "leafshow " LEAFSHOW_VERSION "\n");
    const std::string manual = fileText(LEAFSHOW_MANUAL);
    EXPECT_EQ(manual.rfind(".TH LEAFSHOW 6 ", 0), 0u);
    EXPECT_NE(manual.substr(0, manual.find('\n')).find("\"leafshow " LEAFSHOW_VERSION "\""), std::string::npos) << manual.substr(0, 80);
}

}  // namespace
}  // namespace leafshow
