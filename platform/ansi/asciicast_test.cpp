#include "platform/ansi/asciicast.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/files.h"

namespace leafshow {
namespace {

// TERM is whatever bytes the environment holds; the header stays JSON (plain
// ASCII here), with JSON's own characters and control bytes escaped.
TEST(Asciicast, HeaderCarriesAnyTermAsValidJson) {
    struct Case {
        std::string term, expected;
    };
    const Case cases[] = {
        {"xterm-256color", "\"TERM\": \"xterm-256color\""},
        {"xterm\xff\xc3", "\"TERM\": \"xterm??\""},  // not UTF-8
        {"t\xc3\xa4rm", "\"TERM\": \"t??rm\""},      // UTF-8, still not ASCII
        {"a\"b\\c\x01", "\"TERM\": \"a\\\"b\\\\c\\u0001\""},
        {"", "\"TERM\": \"\""},
    };
    for (const Case& c : cases) {
        const std::string header = asciicastHeader(80, 25, 0, c.term);
        EXPECT_NE(header.find(c.expected), std::string::npos) << header;
        for (const char byte : header) EXPECT_LT(static_cast<unsigned char>(byte), 0x80) << header;
        EXPECT_EQ(header.find("timestamp"), std::string::npos);
    }
    // What the renderer sends, UTF-8 glyphs, goes into events as it is.
    EXPECT_EQ(asciicastEvent(1.5, 'o', "\x1b[0m\xe2\x96\x88\n"), "[1.500000, \"o\", \"\\u001b[0m\xe2\x96\x88\\n\"]\n");
}

std::string readWhatWaits(int fd) {
    std::string got;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
    return got;
}

// A writer into a pipe leaves what the pipe does not take waiting in memory: a reader that catches up gets every byte in order, and
// one that falls further behind than the bound loses the rest of the
// recording, which close reports. No write ever waits for the reader.
TEST(Asciicast, NeverBlockingWriterKeepsAtMostTheBoundForASlowReader) {
    const testing::TemporaryFolder folder("asciicast");
    const std::string fifo = folder / "recording.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string event(1000, 'x');
    for (const bool readerCatchesUp : {true, false}) {
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        fcntl(reader, F_SETPIPE_SZ, 4096);
        AsciicastWriter writer;
        ASSERT_TRUE(writer.open(fifo, fifo));
        writer.setMostWaiting(32 * 1024);
        writer.header(80, 25, 0, "xterm");
        std::string expected = asciicastHeader(80, 25, 0, "xterm");
        std::string got;
        for (int i = 0; i < 100; ++i) {
            writer.output(i, event);
            expected += asciicastEvent(i, 'o', event);
            // Some 10 KB wait each time before the reader takes them.
            if (readerCatchesUp && i % 10 == 9) {
                for (int read = 0; read < 10; ++read) {
                    got += readWhatWaits(reader);
                    writer.waitForReader(0);
                }
            }
        }
        if (readerCatchesUp) {
            EXPECT_EQ(writer.close(), std::nullopt);
        } else {
            const auto problem = writer.close();
            ASSERT_TRUE(problem.has_value());
            EXPECT_NE(problem->find("its reader fell behind by more than 32 KiB"), std::string::npos) << *problem;
        }
        got += readWhatWaits(reader);
        close(reader);
        if (readerCatchesUp) EXPECT_EQ(got.size(), expected.size());
        else EXPECT_LE(got.size(), 4096u);  // what the pipe held when the reader stopped
        EXPECT_TRUE(got == expected.substr(0, got.size())) << "not what was written, in order";
    }
}

}  // namespace
}  // namespace leafshow
