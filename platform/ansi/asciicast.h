// asciicast v2, the recording format asciinema plays: a JSON header line,
// then one JSON array per event, [seconds, "o", "bytes sent to the terminal"].
// The header's theme holds the CGA palette in ANSI order, so a recording in
// 16 colours plays back in the exact colours of the text screen.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace leafshow {

// The header line (with its newline). unixTime 0 leaves the timestamp out.
std::string asciicastHeader(int columns, int rows, long long unixTime, std::string_view term);
// One event line: kind 'o' output, 'r' resize ("80x25").
std::string asciicastEvent(double seconds, char kind, std::string_view data);

// Writes a live show's recording to a file, which may be a pipe. The file is
// written in place, so that whatever ends the show, every event sent before
// is in it. Nothing waits for the file, not even its opening: a pipe with no
// reader yet is opened once one comes, what the file does not take at once
// waits in memory, and a reader that falls so far behind (or never comes)
// that more would wait than the bound allows loses the recording: it is
// given up (nothing more is written) and close says so. So does memory that
// runs out for it.
class AsciicastWriter {
public:
    // Half a minute of the show or more, as the terminal is sent it.
    static constexpr std::size_t kDefaultMostWaiting = std::size_t{4} << 20;

    AsciicastWriter() = default;
    ~AsciicastWriter();
    AsciicastWriter(const AsciicastWriter&) = delete;
    AsciicastWriter& operator=(const AsciicastWriter&) = delete;

    // Opens path for writing, without waiting (a pipe with no reader yet
    // counts as open); false, with errno set, when it cannot be written. An
    // existing file keeps its bytes until the first event is put, so a show
    // that never begins leaves it as it was, and then loses any set-user-ID
    // or set-group-ID bit; a file this creates is removed again by close()
    // if nothing was put in it. name is the file as the user named it, for
    // the problems.
    bool open(const std::string& path, const std::string& name);
    bool isOpen() const { return fd_ >= 0 || awaitingReader_; }
    // The open file; -1 while a pipe awaits its reader.
    int fd() const { return fd_; }
    // Nothing has been put in the file since it was opened.
    bool isEmpty() const { return !written_; }
    void setMostWaiting(std::size_t bytes) { mostWaiting_ = bytes; }

    void header(int columns, int rows, long long unixTime, std::string_view term);
    void output(double seconds, std::string_view bytes);
    void resize(double seconds, int columns, int rows);

    // Gives a slow reader (or one yet to come) up to timeoutMillis to take
    // what still waits, then returns, whether it has or not.
    void waitForReader(int timeoutMillis);
    // Completes the file without writing more; the problem, if writing failed
    // anywhere or something never reached the file.
    std::optional<std::string> close();

private:
    void put(const std::string& line);
    template <typename MakeLine>
    void putMade(const MakeLine& makeLine);
    // Writes as much of what waits as the file takes now.
    void writeWaiting();
    void giveUp(const std::string& why);
    // Opens the pipe once its reader has come.
    void openForReader();

    int fd_ = -1;
    std::string path_, name_;
    bool created_ = false;
    bool emptyFirst_ = false;  // an existing regular file, not yet emptied
    bool regular_ = false;
    bool awaitingReader_ = false;  // a pipe with no reader yet, path_ its name
    dev_t pipeDevice_ = 0;
    ino_t pipeInode_ = 0;
    std::uint64_t bytesWritten_ = 0;
    std::uint64_t wholeLines_ = 0;  // the bytes written up to the end of the last whole line
    std::string waiting_;
    std::size_t mostWaiting_ = kDefaultMostWaiting;
    bool written_ = false;
    std::optional<std::string> problem_;  // the recording is given up
};

}  // namespace leafshow
