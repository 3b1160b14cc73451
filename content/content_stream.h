// The content stream: a fixed, ordered list of records, each a short line of
// code page 437 text holding comma-separated items, and a forward-only reader
// that hands the items out one at a time as numbers or as text.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/fault.h"

namespace leafshow {

using ContentRecords = std::span<const std::string_view>;

// The 67 records built into the program (code page 437 bytes).
ContentRecords builtinContentRecords();

class ContentStream {
public:
    explicit ContentStream(ContentRecords records) : records_(records) {}

    // Next item as a number (decimal digits or &h hex digits). On a fault,
    // returns nothing and fault() says what happened; every later read fails too.
    std::optional<float> readNumber();
    // Next item as text: a quoted item (to the closing quote, or to the end of
    // the record when it has none) or a bare one (to the comma, trailing blanks cut).
    std::optional<std::string> readText();

    const std::optional<Fault>& fault() const { return fault_; }
    bool usedUp() const { return record_ >= records_.size(); }

private:
    bool startItem();
    bool finishItem();
    void skipBlanks();
    bool atRecordEnd() const { return column_ >= records_[record_].size(); }
    char current() const { return records_[record_][column_]; }
    void raise(const char* message);

    ContentRecords records_;
    std::size_t record_ = 0;
    std::size_t column_ = 0;
    std::optional<Fault> fault_;
};

}  // namespace leafshow
