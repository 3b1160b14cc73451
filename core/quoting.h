// A user's text (a file name, an argument, a variable's value) as a message
// shows it: between single quotes, as GNU tools quote, with every byte a
// terminal would act on written as an escape instead ($'\n', $'\033'), so a
// message stays one line and sends nothing raw to the terminal. Pasted into
// a shell, the quoted text is the text again.
#pragma once

#include <string>
#include <string_view>

namespace leafshow {

// 'name'; 'it'\''s'; 'bad'$'\033''[31m'. Valid UTF-8 is kept as it is, but
// for the C1 controls; bytes that are not UTF-8 are escaped.
std::string quoted(std::string_view text);

}  // namespace leafshow
