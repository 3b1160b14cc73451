#include "content/content_stream.h"

#include <string>

namespace leafshow {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isDecimal(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Records the first fault with the place it arose (record and 1-based column);
// later reads keep failing so a caller cannot read past a broken stream.
void ContentStream::raise(const char* message) {
    if (fault_) return;
    std::string where;
    if (usedUp()) {
        where = "content record " + std::to_string(records_.size()) + " (past the last record)";
    } else {
        where = "content record " + std::to_string(record_) + ", column " + std::to_string(column_ + 1);
    }
    fault_ = Fault{message, where, {}};
}

void ContentStream::skipBlanks() {
    while (!atRecordEnd() && isBlank(current())) ++column_;
}

// Skips to the item's first character; fails when the stream is used up.
bool ContentStream::startItem() {
    if (fault_) return false;
    if (usedUp()) {
        raise(kOutOfData);
        return false;
    }
    skipBlanks();
    return true;
}

// After an item: blanks, then a comma (next item in this record) or the end of
// the record (next item starts the next record). Anything else is a syntax error.
bool ContentStream::finishItem() {
    skipBlanks();
    if (atRecordEnd()) {
        ++record_;
        column_ = 0;
        return true;
    }
    if (current() == ',') {
        ++column_;
        return true;
    }
    raise(kSyntaxError);
    return false;
}

std::optional<float> ContentStream::readNumber() {
    if (!startItem()) return std::nullopt;
    const std::string_view record = records_[record_];
    long double value = 0;
    std::size_t digits = 0;
    if (column_ + 1 < record.size() && record[column_] == '&' && (record[column_ + 1] == 'h' || record[column_ + 1] == 'H')) {
        column_ += 2;
        for (int d; !atRecordEnd() && (d = hexValue(current())) >= 0; ++column_, ++digits) value = value * 16 + d;
    } else {
        for (; !atRecordEnd() && isDecimal(current()); ++column_, ++digits) value = value * 10 + (current() - '0');
    }
    if (digits == 0) {
        raise(kSyntaxError);
        return std::nullopt;
    }
    if (!finishItem()) return std::nullopt;
    return static_cast<float>(value);
}

std::optional<std::string> ContentStream::readText() {
    if (!startItem()) return std::nullopt;
    const std::string_view record = records_[record_];
    std::string item;
    if (!atRecordEnd() && current() == '"') {
        const std::size_t begin = column_ + 1;
        const std::size_t close = record.find('"', begin);
        const std::size_t end = close == std::string_view::npos ? record.size() : close;
        item.assign(record.substr(begin, end - begin));
        column_ = close == std::string_view::npos ? record.size() : close + 1;
    } else {
        const std::size_t begin = column_;
        const std::size_t comma = record.find(',', begin);
        std::size_t end = comma == std::string_view::npos ? record.size() : comma;
        column_ = end;
        while (end > begin && record[end - 1] == ' ') --end;
        item.assign(record.substr(begin, end - begin));
    }
    if (!finishItem()) return std::nullopt;
    return item;
}

}  // namespace leafshow
