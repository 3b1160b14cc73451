// What a terminal's compiled terminfo description says about its colours.
// The description is read straight from its file (term(5): the legacy
// format with 16-bit numbers and the extended-number format with 32-bit
// ones), found where ncurses looks: $TERMINFO, ~/.terminfo, each folder of
// $TERMINFO_DIRS (an empty one standing for the system's), then
// /etc/terminfo, /lib/terminfo and /usr/share/terminfo, each by the first
// letter of the name or, as on file systems that ignore case, its code in
// hexadecimal. A name that could lead elsewhere, a file that is not a
// description, or none at all: the terminal is unknown, and nothing is
// said of it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace leafshow {

// The colour count a description gives: its `colors` number, 0 when it has
// none (absent or cancelled). None when the bytes are no description.
std::optional<long> compiledTerminfoColours(std::span<const std::uint8_t> bytes);

// Where descriptions are looked for, first to last, from the environment's
// values (each may be null).
std::vector<std::string> terminfoFolders(const char* terminfo, const char* home, const char* terminfoDirs);

// The colour count of the terminal named term, from the first of folders
// that holds its description; none when none does, or the name or the
// description is no good.
std::optional<long> terminfoColours(std::string_view term, const std::vector<std::string>& folders);

}  // namespace leafshow
