#include "platform/ansi/output_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <string>

namespace leafshow {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kTickNanos = 54'925'401;
constexpr std::size_t kQuestionBytes = 4;

// A terminal at the end of a link: it processes bytes in order at `rate`
// bytes a second, each byte reaching it `latency` / 2 after it was written,
// and its answer to each question reaching the program `latency` / 2 after
// the question was processed. What it has not processed yet waits (the
// system's buffers, sshd's window): the program never blocks.
struct Link {
    Link(double bytesPerSecond, std::int64_t wayThereAndBack, bool answering = true)
        : rate(bytesPerSecond), latency(wayThereAndBack), answers(answering) {}

    double rate;
    std::int64_t latency;
    bool answers;
    std::int64_t stallFrom = 0, stallTo = 0;  // carrying nothing meanwhile
    int answerLost = -1;                      // the number of an answer that never comes
    int answersSent = 0;

    struct Chunk {
        std::int64_t arrives;
        std::size_t bytes;
        bool question;
    };
    std::deque<Chunk> queue;
    std::deque<std::int64_t> answersDue;
    double credit = 0;
    std::uint64_t processed = 0;

    void send(std::int64_t now, std::size_t bytes, bool question) { queue.push_back({now + latency / 2, bytes, question}); }

    // Bytes that have reached the terminal and wait to be processed.
    std::uint64_t waiting(std::int64_t now) const {
        std::uint64_t bytes = 0;
        for (const Chunk& chunk : queue) bytes += chunk.arrives <= now ? chunk.bytes : 0;
        return bytes;
    }

    void step(std::int64_t now, std::int64_t elapsed) {
        if (now >= stallFrom && now < stallTo) return;
        credit += rate * static_cast<double>(elapsed) / 1e9;
        while (!queue.empty() && queue.front().arrives <= now && credit >= 1) {
            Chunk& chunk = queue.front();
            const std::size_t taken = std::min(chunk.bytes, static_cast<std::size_t>(credit));
            chunk.bytes -= taken;
            credit -= static_cast<double>(taken);
            processed += taken;
            if (chunk.bytes > 0) break;
            if (chunk.question && answers && answersSent++ != answerLost) answersDue.push_back(now + latency / 2);
            queue.pop_front();
        }
        if (queue.empty() || queue.front().arrives > now) credit = std::min(credit, 1.0);  // an idle link saves nothing up
    }
};

struct Outcome {
    double frames = 0;       // frames the terminal had whole per second, after the first five seconds
    double longestWait = 0;  // seconds Esc would have waited behind what had reached the terminal (the link carrying)
    std::uint64_t questions = 0;
};

// The show's frames of frameBytes each, one a tick, sent as the backend
// sends them: a new frame only once the last is written, in the pieces the
// pacer allows, a question after each piece that is due one.
Outcome play(Link& link, std::size_t frameBytes, double seconds) {
    OutputPacer pacer;
    constexpr std::int64_t kStep = 100'000;  // 0.1 ms
    const auto end = static_cast<std::int64_t>(seconds * 1e9);
    std::size_t left = 0;  // of the frame being written
    std::int64_t nextTick = 0;
    bool frameWanted = false;
    std::deque<std::uint64_t> frameEnds;  // the byte each frame sent ends at
    std::uint64_t written = 0;
    int framesShown = 0;
    Outcome outcome;
    for (std::int64_t now = 0; now < end; now += kStep) {
        link.step(now, kStep);
        while (!link.answersDue.empty() && link.answersDue.front() <= now) {
            pacer.answered(now);
            link.answersDue.pop_front();
        }
        while (!frameEnds.empty() && frameEnds.front() <= link.processed) {
            frameEnds.pop_front();
            if (now >= 5'000'000'000) ++framesShown;
        }
        if (now >= nextTick) {
            frameWanted = true;
            nextTick += kTickNanos;
        }
        for (;;) {
            if (left == 0 && frameWanted) {
                left = frameBytes;
                frameWanted = false;
            }
            if (left == 0) break;
            const std::size_t may = pacer.mayWrite(now);
            if (may == 0) break;
            const std::size_t piece = std::min(left, may);
            pacer.wrote(piece, now);
            written += piece;
            left -= piece;
            const bool question = pacer.questionDue(now);
            if (question) {
                pacer.wrote(kQuestionBytes, now);
                pacer.asked(now);
                written += kQuestionBytes;
                ++outcome.questions;
            }
            link.send(now, piece + (question ? kQuestionBytes : 0), question);
            if (left == 0) frameEnds.push_back(written);
        }
        if (now < link.stallFrom || now >= link.stallTo)
            outcome.longestWait = std::max(outcome.longestWait, static_cast<double>(link.waiting(now)) / link.rate);
    }
    outcome.frames = framesShown / (seconds - 5);
    return outcome;
}

// On every link, the show is sent as fast as the link carries it or as the
// show makes it, whichever is less, and Esc never waits behind much more
// than a quarter of a second of the link (at least the least budget):
// slow links, a fast local one, links the length of a continent or of a
// satellite's way, one that stalls for seconds, and one that loses an
// answer.
TEST(OutputPacer, KeepsAQuarterSecondOfTheLinkAndTheLinkBusy) {
    const struct {
        const char* name;
        double rate;
        std::int64_t latency;
        double leastFrames;  // a second, of the 18.2 the show makes
        double longestWait;
        std::int64_t stallFrom = 0, stallTo = 0;
        int answerLost = -1;
    } links[] = {
        {"1 KB/s", 1'000, 0, 0.1, 1.2},
        {"2 KB/s", 2'000, 0, 0.25, 0.6},
        {"20 KB/s", 20'000, 0, 2.8, 0.4},
        {"20 KB/s, 100 ms away", 20'000, 100 * kMs, 2.4, 0.4},
        {"200 KB/s", 200'000, 0, 17.5, 0.4},
        {"10 MB/s", 10e6, 0, 18.0, 0.01},
        {"1 MB/s, 100 ms away", 1e6, 100 * kMs, 18.0, 0.05},
        {"1 MB/s, 600 ms away", 1e6, 600 * kMs, 12.0, 0.3},
        {"20 KB/s, stalled 4 s", 20'000, 0, 2.0, 1.0, 8'000 * kMs, 12'000 * kMs},
        {"20 KB/s, an answer lost", 20'000, 0, 2.5, 0.4, 0, 0, 40},
        {"10 MB/s, an answer lost", 10e6, 0, 17.0, 0.01, 0, 0, 200},
    };
    for (const auto& test : links) {
        Link link(test.rate, test.latency);
        link.stallFrom = test.stallFrom;
        link.stallTo = test.stallTo;
        link.answerLost = test.answerLost;
        const Outcome outcome = play(link, 5400, 25);
        std::printf("%-22s %5.2f frames/s, Esc behind at most %.3f s\n", test.name, outcome.frames, outcome.longestWait);
        EXPECT_GE(outcome.frames, test.leastFrames) << test.name;
        EXPECT_LE(outcome.longestWait, test.longestWait) << test.name;
    }
}

// A terminal that never answers is written to unpaced once the first answer
// is overdue, and asked again once a second, no more; answering at last, it
// is paced again.
TEST(OutputPacer, ATerminalThatDoesNotAnswerIsWrittenToUnpacedUntilItDoes) {
    OutputPacer pacer;
    EXPECT_EQ(pacer.mayWrite(0), OutputPacer::kLeastBudget / 2);
    pacer.wrote(512, 0);
    ASSERT_TRUE(pacer.questionDue(0));
    pacer.wrote(kQuestionBytes, 0);
    pacer.asked(0);
    EXPECT_EQ(pacer.mayWrite(10 * kMs), 508u);
    pacer.wrote(508, 10 * kMs);
    pacer.asked(10 * kMs);
    EXPECT_EQ(pacer.mayWrite(999 * kMs), 0u);
    EXPECT_EQ(pacer.mayWrite(1000 * kMs), OutputPacer::kUnpaced);
    EXPECT_FALSE(pacer.paced(1000 * kMs));
    int questions = 0;
    for (std::int64_t now = 1000 * kMs; now < 11'000 * kMs; now += kTickNanos) {
        pacer.wrote(5400, now);
        if (pacer.questionDue(now)) {
            pacer.asked(now);
            ++questions;
        }
    }
    EXPECT_GE(questions, 9);
    EXPECT_LE(questions, 10);
    // The answers come at last, in order: pacing again, from what they say.
    for (int i = 0; i < questions + 1; ++i) pacer.answered(11'000 * kMs);
    EXPECT_TRUE(pacer.paced(11'000 * kMs));
    EXPECT_EQ(pacer.mayWrite(11'000 * kMs), 0u);  // one question still awaits its answer
    pacer.answered(11'010 * kMs);
    EXPECT_FALSE(pacer.awaitingAnswers());
    EXPECT_GT(pacer.mayWrite(11'010 * kMs), 0u);
    // An answer to no question (a report of the terminal's own) changes nothing.
    const std::size_t before = pacer.mayWrite(11'010 * kMs);
    pacer.answered(11'020 * kMs);
    EXPECT_EQ(pacer.mayWrite(11'020 * kMs), before);

    // And on a link that never answers at all, the show still goes out at
    // the link's rate, once the first answer is overdue.
    Link silent(20'000, 0, false);
    const Outcome outcome = play(silent, 5400, 25);
    EXPECT_GE(outcome.frames, 3.0);
    EXPECT_LE(outcome.questions, 26u);
}

}  // namespace
}  // namespace leafshow
