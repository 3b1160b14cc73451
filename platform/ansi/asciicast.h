// asciicast v2, the recording format asciinema plays: a JSON header line,
// then one JSON array per event, [seconds, "o", "bytes sent to the terminal"].
// The header's theme holds the CGA palette in ANSI order, so a recording in
// 16 colours plays back in the exact colours of the text screen.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace leafshow {

// The header line (with its newline). unixTime 0 leaves the timestamp out.
std::string asciicastHeader(int columns, int rows, long long unixTime, std::string_view term);
// One event line: kind 'o' output, 'r' resize ("80x25").
std::string asciicastEvent(double seconds, char kind, std::string_view data);

// Writes a recording to a file, which may be a pipe. By default a write waits
// for the file to take it, as an export run as fast as the reader goes does.
// A live show must never wait on its recording: after neverBlock, what the
// file does not take at once waits in memory, and a reader that falls so far
// behind that more would wait than the bound allows loses the recording: it
// is given up (nothing more is written) and close says so.
class AsciicastWriter {
public:
    AsciicastWriter() = default;
    ~AsciicastWriter();
    AsciicastWriter(const AsciicastWriter&) = delete;
    AsciicastWriter& operator=(const AsciicastWriter&) = delete;

    // Creates or truncates path (a pipe waits here for its reader); false
    // when it cannot be written.
    bool open(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    // Nothing has been put in the file since it was opened.
    bool isEmpty() const { return !written_; }

    // From now on no write waits, and at most maxWaitingBytes wait in memory.
    void neverBlock(std::size_t maxWaitingBytes);

    void header(int columns, int rows, long long unixTime, std::string_view term);
    void output(double seconds, std::string_view bytes);
    void resize(double seconds, int columns, int rows);

    // After neverBlock: gives a slow reader up to timeoutMillis to take what
    // still waits, then returns, whether it has or not.
    void waitForReader(int timeoutMillis);
    // Completes the file; the problem, if writing failed anywhere or (after
    // neverBlock) something never reached the file.
    std::optional<std::string> close();

private:
    void put(const std::string& line);
    // Writes what waits: all of it, or (never blocking) what the file takes now.
    void writeWaiting();
    void giveUp(const std::string& why);

    int fd_ = -1;
    int foundFlags_ = -1;  // the file's status flags before neverBlock
    std::string path_;
    std::string waiting_;
    bool neverBlock_ = false;
    std::size_t maxWaitingBytes_ = 0;
    bool written_ = false;
    std::optional<std::string> problem_;  // the recording is given up
};

}  // namespace leafshow
