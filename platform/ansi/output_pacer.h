// How much a terminal may be sent before it has shown what it was sent.
//
// What the terminal has taken cannot be seen from the program's side: a
// pty's queue, sshd's channel window and TCP's buffers hold megabytes
// between a write and the screen. Only the terminal can tell, by answering
// a device status request (CSI 5 n) once it has processed everything sent
// before it. So the backend asks after each piece it sends, and the pacer
// keeps what is sent and not yet answered for to about what the link
// carries in a quarter of a second, with a floor: Esc's restore never waits
// behind more than that. The rate is measured from the answers: the bytes
// they answered for over the time the link was busy with them. What is on
// its way there and back besides (the least time an answer takes) is let
// through too, so a link that is fast but long is kept busy.
//
// A terminal that does not answer its first question within a limit is
// written to unpaced, as fast as the system takes it, and asked again now
// and then: if it answers after all, pacing goes on from there. Once it has
// answered, a late answer means a link that stalls, not a terminal that
// stopped answering: pacing goes on, and a question unanswered for a few
// times the slowest answer given (its answer lost) is let go, one at a
// time, so a lost answer never stops the show for good.
//
// The pacer is pure: it owns no file and no clock; the backend tells it what
// it wrote, asked and was answered, with the monotonic time in nanoseconds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>

namespace leafshow {

class OutputPacer {
public:
    // Sent and not yet answered for, at least: about 0.5 s at 2 KB/s.
    static constexpr std::size_t kLeastBudget = 1024;
    // The longest Esc should wait behind what the link has yet to carry.
    static constexpr std::int64_t kQueueNanos = 250'000'000;
    // No piece smaller than this while answers are awaited: the answers'
    // round trips would cost more than the bytes.
    static constexpr std::size_t kSmallestPiece = 256;
    // How long the first answer may take before the terminal is taken for
    // one that does not answer.
    static constexpr std::int64_t kFirstAnswerNanos = 1'000'000'000;
    // How often a terminal that has not answered is asked again.
    static constexpr std::int64_t kAskAgainNanos = 1'000'000'000;
    // Questions awaiting their answer at most; none is asked past that.
    static constexpr std::size_t kMostQuestions = 256;
    static constexpr std::size_t kUnpaced = std::numeric_limits<std::size_t>::max();

    // bytes were written to the terminal at now, questions included.
    void wrote(std::size_t bytes, std::int64_t now);
    // A question was written at now (its bytes already given to wrote).
    void asked(std::int64_t now);
    // The answer to the oldest question awaiting one came at now. An answer
    // to no question (a terminal's own report) changes nothing.
    void answered(std::int64_t now);
    // The answers awaited will never be read (the terminal was handed back
    // and its input thrown away): what was sent counts as taken.
    void forgetQuestions();

    // Bytes that may be written now before the next question: 0 to wait for
    // answers, kUnpaced while the terminal is taken for one that does not
    // answer. Paced, a piece is at most half the budget, so two are in
    // flight and the link is never left idle waiting for an answer. Lets go
    // of a question overdue.
    std::size_t mayWrite(std::int64_t now);
    // Whether what has been written since the last question should be
    // followed by one now.
    bool questionDue(std::int64_t now) const;
    // The terminal is answering, or may yet: it has answered, or its first
    // answer is not overdue.
    bool paced(std::int64_t now) const;
    bool awaitingAnswers() const { return !questions_.empty(); }
    bool heardFrom() const { return lastAnswerAt_.has_value(); }

    // What the link is reckoned to carry in a second; 0 before any answer.
    double bytesPerSecond() const;
    // The most that may be sent and not answered for.
    std::size_t budget() const;
    std::uint64_t unanswered() const { return sent_ - answeredThrough_; }

private:
    struct Question {
        std::uint64_t through;    // bytes sent up to and with the question
        std::int64_t askedAt;     // when its last byte was written
        std::int64_t pieceStart;  // when the first byte after the previous question was written
        bool paced;               // asked while the terminal was answering
    };
    // An answer's measure of the link: the bytes it answered for, and the
    // time the link was busy with them.
    struct Sample {
        double bytes = 0;
        double nanos = 0;
    };
    static constexpr std::size_t kSamples = 16;

    double latencyNanos() const;
    std::int64_t answerLimitNanos() const;
    void letGoOfOverdue(std::int64_t now);

    std::uint64_t sent_ = 0;
    std::uint64_t answeredThrough_ = 0;
    std::optional<std::int64_t> pieceStart_;
    std::optional<std::int64_t> lastAnswerAt_;
    std::optional<std::int64_t> lastAskedAt_;
    std::optional<std::int64_t> lastLetGo_;
    std::deque<Question> questions_;

    std::array<Sample, kSamples> busy_{};
    std::size_t busyCount_ = 0, busyNext_ = 0;
    // The bytes and delay of answers to pieces sent onto an idle link, for
    // the least time an answer takes; a piece queued behind others waits
    // for them too.
    std::array<Sample, kSamples> idleDelays_{};
    std::size_t idleDelayCount_ = 0, idleDelayNext_ = 0;
    // The delay of every answer that came in time, for the limit.
    std::array<std::int64_t, kSamples> delays_{};
    std::size_t delayCount_ = 0, delayNext_ = 0;
};

}  // namespace leafshow
