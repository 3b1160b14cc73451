// asciicast v2, the recording format asciinema plays: a JSON header line,
// then one JSON array per event, [seconds, "o", "bytes sent to the terminal"].
// The header's theme holds the CGA palette in ANSI order, so a recording in
// 16 colours plays back in the exact colours of the text screen.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace leafshow {

// The header line (with its newline). unixTime 0 leaves the timestamp out.
std::string asciicastHeader(int columns, int rows, long long unixTime, std::string_view term);
// One event line: kind 'o' output, 'r' resize ("80x25").
std::string asciicastEvent(double seconds, char kind, std::string_view data);

class AsciicastWriter {
public:
    // Creates or truncates path; false when it cannot be written.
    bool open(const std::string& path);
    bool isOpen() const { return file_ != nullptr; }
    // Nothing has been put in the file since it was opened.
    bool isEmpty() const { return !written_; }

    void header(int columns, int rows, long long unixTime, std::string_view term);
    void output(double seconds, std::string_view bytes);
    void resize(double seconds, int columns, int rows);
    // Completes the file; the problem, if writing failed anywhere.
    std::optional<std::string> close();

private:
    void put(const std::string& line);

    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    std::string path_;
    bool failed_ = false;
    bool written_ = false;
};

}  // namespace leafshow
