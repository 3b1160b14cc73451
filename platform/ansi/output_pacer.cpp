#include "platform/ansi/output_pacer.h"

#include <algorithm>

namespace leafshow {

namespace {

// Beyond this a budget means nothing more: the system's buffers hold less.
constexpr double kLargestBudget = 64.0 * 1024 * 1024;
// Answers that come together were carried in no time: counted as this.
constexpr double kShortestBusyNanos = 100'000;

}  // namespace

void OutputPacer::wrote(std::size_t bytes, std::int64_t now) {
    if (bytes == 0) return;
    if (!pieceStart_) pieceStart_ = now;
    sent_ += bytes;
}

void OutputPacer::asked(std::int64_t now) {
    questions_.push_back({sent_, now, pieceStart_.value_or(now), paced(now)});
    pieceStart_.reset();
    lastAskedAt_ = now;
}

// The link was busy with a piece from when it was written, or from the
// previous answer if that came later, to its answer. Summed over several
// answers, these times hold however the answers were bunched on the way
// (two pieces that a buffer on the way sent on together are answered
// together: the first one's time is the two's). A piece sent onto an idle
// link also tells the least time an answer takes, the way there and back.
// Answers to questions asked while the terminal did not answer, or that
// came past the limit, say nothing of the link: they come in a burst once
// the terminal catches up.
void OutputPacer::answered(std::int64_t now) {
    if (questions_.empty()) return;
    const Question question = questions_.front();
    questions_.pop_front();
    const double bytes = static_cast<double>(question.through - answeredThrough_);
    const std::int64_t delay = now - question.askedAt;
    if (question.paced && delay < answerLimitNanos()) {
        const bool idle = !lastAnswerAt_ || question.pieceStart >= *lastAnswerAt_;
        const std::int64_t from = idle ? question.pieceStart : *lastAnswerAt_;
        busy_[busyNext_] = {bytes, std::max(kShortestBusyNanos, static_cast<double>(now - from))};
        busyNext_ = (busyNext_ + 1) % kSamples;
        busyCount_ = std::min(busyCount_ + 1, kSamples);
        if (idle) {
            idleDelays_[idleDelayNext_] = {bytes, static_cast<double>(now - question.pieceStart)};
            idleDelayNext_ = (idleDelayNext_ + 1) % kSamples;
            idleDelayCount_ = std::min(idleDelayCount_ + 1, kSamples);
        }
        delays_[delayNext_] = delay;
        delayNext_ = (delayNext_ + 1) % kSamples;
        delayCount_ = std::min(delayCount_ + 1, kSamples);
    }
    answeredThrough_ = question.through;
    lastAnswerAt_ = now;
}

void OutputPacer::forgetQuestions() {
    questions_.clear();
    answeredThrough_ = sent_;
    pieceStart_.reset();
}

double OutputPacer::bytesPerSecond() const {
    double bytes = 0, nanos = 0;
    for (std::size_t i = 0; i < busyCount_; ++i) bytes += busy_[i].bytes, nanos += busy_[i].nanos;
    return nanos > 0 ? bytes * 1e9 / nanos : 0;
}

// The least an answer to a piece sent onto an idle link took, from the
// piece's first byte: the way there and back, and carrying a piece.
double OutputPacer::latencyNanos() const {
    double least = -1;
    for (std::size_t i = 0; i < idleDelayCount_; ++i) {
        if (least < 0 || idleDelays_[i].nanos < least) least = idleDelays_[i].nanos;
    }
    return std::max(0.0, least);
}

// A quarter of a second of the link, and what is on its way there and back
// besides, which does not wait in front of Esc but travels with it.
std::size_t OutputPacer::budget() const {
    const double rate = bytesPerSecond();
    if (rate <= 0) return kLeastBudget;
    const double budget = rate * (static_cast<double>(kQueueNanos) + latencyNanos()) / 1e9;
    return static_cast<std::size_t>(std::clamp(budget, static_cast<double>(kLeastBudget), kLargestBudget));
}

std::int64_t OutputPacer::answerLimitNanos() const {
    std::int64_t slowest = 0;
    for (std::size_t i = 0; i < delayCount_; ++i) slowest = std::max(slowest, delays_[i]);
    return std::max(kFirstAnswerNanos, 4 * slowest);
}

bool OutputPacer::paced(std::int64_t now) const {
    return heardFrom() || questions_.empty() || now - questions_.front().askedAt < kFirstAnswerNanos;
}

// One question a limit's time at most: a stalled link then gets a piece
// more now and then, not all that would have been sent meanwhile.
void OutputPacer::letGoOfOverdue(std::int64_t now) {
    if (!heardFrom() || questions_.empty()) return;
    const std::int64_t since = lastLetGo_ ? std::max(*lastLetGo_, questions_.front().askedAt) : questions_.front().askedAt;
    if (now - since < answerLimitNanos()) return;
    answeredThrough_ = questions_.front().through;
    questions_.pop_front();
    lastLetGo_ = now;
}

std::size_t OutputPacer::mayWrite(std::int64_t now) {
    if (!paced(now)) return kUnpaced;
    letGoOfOverdue(now);
    const std::size_t most = budget();
    const std::uint64_t out = unanswered();
    // Bytes written while the terminal was not answering may have no
    // question after them: a piece and its question answer for them.
    if (questions_.empty() && out + kSmallestPiece > most) return kSmallestPiece;
    if (out >= most) return 0;
    const std::size_t piece = std::min(static_cast<std::size_t>(most - out), std::max(most / 2, kSmallestPiece));
    return piece < kSmallestPiece && out > 0 ? 0 : piece;
}

bool OutputPacer::questionDue(std::int64_t now) const {
    if (questions_.size() >= kMostQuestions) return false;
    return paced(now) || !lastAskedAt_ || now - *lastAskedAt_ >= kAskAgainNanos;
}

}  // namespace leafshow
