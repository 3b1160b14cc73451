#include "platform/ansi/asciicast.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "core/palette.h"
#include "core/quoting.h"

namespace leafshow {

namespace {

// JSON string contents. The renderer sends valid UTF-8, which JSON carries
// as it is; control bytes are escaped.
void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

// A value from the environment holds whatever bytes were put there; only its
// ASCII ones go into the JSON, each other byte becoming '?'.
std::string asciiOnly(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    }
    return out;
}

std::string hexColour(std::uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb));
    return text;
}

}  // namespace

std::string asciicastHeader(int columns, int rows, long long unixTime, std::string_view term) {
    std::string palette;
    for (int ansi = 0; ansi < 16; ++ansi) {
        const int cga = (ansi & 10) | ((ansi & 1) << 2) | ((ansi >> 2) & 1);
        if (ansi != 0) palette += ':';
        palette += hexColour(kCgaPalette[static_cast<std::size_t>(cga)]);
    }
    std::string header = "{\"version\": 2, \"width\": " + std::to_string(columns) + ", \"height\": " + std::to_string(rows);
    if (unixTime != 0) header += ", \"timestamp\": " + std::to_string(unixTime);
    header += ", \"title\": \"leafshow\", \"env\": {\"TERM\": ";
    appendJsonString(header, asciiOnly(term));
    header += "}, \"theme\": {\"fg\": \"#aaaaaa\", \"bg\": \"#000000\", \"palette\": \"" + palette + "\"}}\n";
    return header;
}

std::string asciicastEvent(double seconds, char kind, std::string_view data) {
    char time[32];
    std::snprintf(time, sizeof time, "[%.6f, \"%c\", ", seconds, kind);
    std::string line = time;
    appendJsonString(line, data);
    line += "]\n";
    return line;
}

namespace {

std::int64_t monotonicMillis() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

AsciicastWriter::~AsciicastWriter() {
    if (fd_ >= 0) ::close(fd_);
}

// The file is opened here, so no other process shares its non-blocking flag.
// No O_TRUNC: an existing file is emptied by the first put. A pipe with no
// reader answers ENXIO to a non-blocking open: it is opened again as events
// come, until a reader has.
bool AsciicastWriter::open(const std::string& path, const std::string& name) {
    if (fd_ >= 0) ::close(fd_);
    created_ = false;
    awaitingReader_ = false;
    int fd;
    do fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    struct stat status {};
    if (fd < 0 && errno == ENXIO && stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
        awaitingReader_ = true;
        pipeDevice_ = status.st_dev;
        pipeInode_ = status.st_ino;
    } else if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0666);
        created_ = fd >= 0;
    }
    fd_ = fd;
    regular_ = fd_ >= 0 && fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
    emptyFirst_ = regular_ && !created_;
    path_ = path;
    name_ = name;
    waiting_.clear();
    written_ = false;
    bytesWritten_ = wholeLines_ = 0;
    problem_.reset();
    return isOpen();
}

// Only the pipe first found by that name: one put in its place meanwhile is
// not what the user named.
void AsciicastWriter::openForReader() {
    if (!awaitingReader_ || problem_) return;
    const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENXIO && errno != EINTR) giveUp(std::strerror(errno));
        return;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode) || status.st_dev != pipeDevice_ || status.st_ino != pipeInode_) {
        ::close(fd);
        giveUp("it was replaced by another file before its reader came");
        return;
    }
    awaitingReader_ = false;
    fd_ = fd;
}

void AsciicastWriter::giveUp(const std::string& why) {
    if (!problem_) problem_ = "could not write the recording to " + quoted(name_) + ": " + why;
    waiting_.clear();
    waiting_.shrink_to_fit();
}

// A full pipe (EAGAIN) leaves the rest waiting; so does a signal (EINTR),
// which must not keep the show here either. When a file refuses a write (a
// full disk), a line cut short would leave the whole recording unreadable:
// the file is cut back to the end of its last whole line.
void AsciicastWriter::writeWaiting() {
    openForReader();
    if (fd_ < 0) return;
    std::size_t done = 0;
    std::optional<std::string> failure;
    while (!problem_ && !failure && done < waiting_.size()) {
        const ssize_t n = ::write(fd_, waiting_.data() + done, waiting_.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            break;
        } else {
            failure = n < 0 ? std::strerror(errno) : "the file took nothing";
        }
    }
    const std::size_t lastNewline = std::string_view(waiting_.data(), done).rfind('\n');
    if (lastNewline != std::string_view::npos) wholeLines_ = bytesWritten_ + lastNewline + 1;
    bytesWritten_ += done;
    waiting_.erase(0, done);
    if (!failure) return;
    if (regular_ && wholeLines_ < bytesWritten_) {
        [[maybe_unused]] const int cut = ftruncate(fd_, static_cast<off_t>(wholeLines_));
    }
    giveUp(*failure);
}

// The recording is no longer what the file held: a set-user-ID or
// set-group-ID bit meant for it goes, as it would with a file replaced.
void AsciicastWriter::put(const std::string& line) {
    if (!isOpen() || problem_) return;
    if (emptyFirst_) {
        emptyFirst_ = false;
        if (ftruncate(fd_, 0) != 0) {
            giveUp(std::strerror(errno));
            return;
        }
        struct stat status {};
        if (fstat(fd_, &status) == 0 && (status.st_mode & (S_ISUID | S_ISGID)) != 0) {
            [[maybe_unused]] const int moded = fchmod(fd_, status.st_mode & 07777 & ~(S_ISUID | S_ISGID));
        }
    }
    written_ = true;
    waiting_ += line;
    writeWaiting();
    if (waiting_.size() > mostWaiting_) {
        giveUp("its reader fell behind by more than " + std::to_string(mostWaiting_ / 1024) + " KiB, so the rest of it was dropped");
    }
}

// Memory that runs out for an event (its line, or what waits for a slow
// reader) loses the recording as a reader too slow does; the show goes on.
// What waited is let go first, so that the problem can be said.
template <typename MakeLine>
void AsciicastWriter::putMade(const MakeLine& makeLine) {
    if (!isOpen() || problem_) return;
    try {
        put(makeLine());
    } catch (const std::bad_alloc&) {
        std::string().swap(waiting_);
        giveUp("out of memory");
    }
}

void AsciicastWriter::header(int columns, int rows, long long unixTime, std::string_view term) {
    putMade([&] { return asciicastHeader(columns, rows, unixTime, term); });
}

void AsciicastWriter::output(double seconds, std::string_view bytes) {
    if (!bytes.empty()) putMade([&] { return asciicastEvent(seconds, 'o', bytes); });
}

void AsciicastWriter::resize(double seconds, int columns, int rows) {
    putMade([&] { return asciicastEvent(seconds, 'r', std::to_string(columns) + "x" + std::to_string(rows)); });
}

// A reader yet to come has no descriptor to wait on: the pipe is tried
// again every few milliseconds.
void AsciicastWriter::waitForReader(int timeoutMillis) {
    if (!isOpen()) return;
    constexpr int kReaderRetryMillis = 20;
    const std::int64_t deadline = monotonicMillis() + timeoutMillis;
    for (;;) {
        writeWaiting();
        const std::int64_t left = deadline - monotonicMillis();
        if (problem_ || waiting_.empty() || left <= 0) return;
        if (fd_ < 0) {
            poll(nullptr, 0, static_cast<int>(std::min<std::int64_t>(left, kReaderRetryMillis)));
            continue;
        }
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(left));
    }
}

// What still waits had its chance in waitForReader; a write now could meet
// a reader gone when SIGPIPE is no longer ignored.
std::optional<std::string> AsciicastWriter::close() {
    if (!isOpen()) return std::nullopt;
    if (!problem_ && !waiting_.empty()) {
        giveUp("its reader did not take the last " + std::to_string(waiting_.size()) + " bytes");
    }
    if (fd_ >= 0 && ::close(fd_) != 0 && !problem_)
        problem_ = "could not write the recording to " + quoted(name_) + ": " + std::strerror(errno);
    fd_ = -1;
    awaitingReader_ = false;
    // The show never began: no recording, and no empty file where none was.
    if (!written_ && created_) unlink(path_.c_str());
    return problem_;
}

}  // namespace leafshow
