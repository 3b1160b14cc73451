// The scroller's message as text people read: what the scroller carries, in
// UTF-8, for the page's "Read the message" and for --message.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "content/content_stream.h"
#include "core/fault.h"

namespace leafshow {

// The text the presentation's own start-up builds from the content, its
// blanks before and after left out, in paragraphs: where the scroller keeps
// two parts a screen apart (a run of four or more blanks), a paragraph ends.
// The fault when the content cannot be read.
std::variant<std::vector<std::string>, Fault> messageParagraphs(ContentRecords content);

}  // namespace leafshow
