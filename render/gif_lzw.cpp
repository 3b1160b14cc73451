#include "render/gif_lzw.h"

#include <algorithm>

namespace leafshow {

namespace {

constexpr int kIndexes = 1 << kGifLzwMinimumCodeSize;
constexpr int kClearCode = kIndexes;
constexpr int kEndCode = kIndexes + 1;
constexpr int kFirstStringCode = kIndexes + 2;
constexpr int kMaxCodes = 4096;  // 12-bit codes
constexpr int kMaxCodeBits = 12;

// How the encoder weighs its choices, in runs of pixelGroup pixels. The
// figures are what made the show's animations smallest; any values give a
// correct stream.
//
// While the table grows, a string that leaves the preferred indexes must be
// this many runs longer than the one that keeps to them: each string taken
// adds a code for it and one more index, and codes for strings the rest of
// the image repeats are worth more than a slightly longer code now.
constexpr int kDetourRuns = 6;
// A code may stop short of its longest string when the next code then
// reaches further: up to this many shorter ends are tried, each at the end
// of a run.
constexpr int kShorterEnds = 4;
// While the table grows, a shorter code adds a string the table already has
// (the decoder adds one for every code), so it must reach further by more
// than this many half runs.
constexpr int kGrowingBonusHalfRuns = 5;

}  // namespace

// The search's stack holds at most one branch for each length of string up
// to the longest (fewer than kMaxCodes) and the two one-index strings.
GifLzwEncoder::GifLzwEncoder()
    : children_(static_cast<std::size_t>(kMaxCodes * kIndexes)), parent_(kMaxCodes), height_(kMaxCodes), stack_(kMaxCodes + 1) {}

// Once the table is full it stays as it is to the end of the image: no clear
// code. The image's rows come interlaced, so the codes the first rows made
// suit the rest of it, and with no more strings to add each code can end
// wherever the next one reaches furthest.
void GifLzwEncoder::encode(const GifLzwPixels& pixels, std::vector<std::uint8_t>& out) {
    pixels_ = pixels;
    pixels_.rowWidth = std::max(1, pixels.rowWidth);
    pixels_.pixelGroup = std::max(1, pixels.pixelGroup);
    out_ = &out;
    bitBuffer_ = 0;
    bitCount_ = 0;
    reset();
    put(kClearCode);

    const int group = pixels_.pixelGroup;
    std::size_t position = 0;
    int previous = -1;  // the last code written: the prefix of the string the decoder adds next
    Match longestNext;  // once the table is full: the longest string at position
    while (position < pixels_.count) {
        Match match;
        if (nextCode_ < kMaxCodes) {
            match = growingMatch(position, previous);
            if (previous >= 0) ++nextCode_;
            // Once the table is full (maybe with this code's string) no more
            // strings come, so the match found here for the next code stands.
            longestNext = shortenForNext(position, match, kShorterEnds, (kGrowingBonusHalfRuns * group) / 2);
        } else {
            match = longestNext;
            longestNext = shortenForNext(position, match, kShorterEnds, 0);
        }
        put(match.node);
        if (nextCode_ >= (1 << codeBits_) && codeBits_ < kMaxCodeBits) ++codeBits_;
        previous = match.node;
        position += static_cast<std::size_t>(match.length);
    }
    put(kEndCode);
    if (bitCount_ > 0) out.push_back(static_cast<std::uint8_t>(bitBuffer_));
    out_ = nullptr;
}

void GifLzwEncoder::reset() {
    std::fill(children_.begin(), children_.end(), 0);
    std::fill(height_.begin(), height_.end(), 0);
    nextCode_ = kFirstStringCode;
    codeBits_ = kGifLzwMinimumCodeSize + 1;
}

// Makes nextCode_ the string prefix + index (without counting it), and keeps
// the heights above it: they may only ever be too high, which costs searches
// time but never a string.
void GifLzwEncoder::add(int prefix, int index) {
    children_[static_cast<std::size_t>(prefix * kIndexes + index)] = static_cast<std::uint16_t>(nextCode_);
    parent_[static_cast<std::size_t>(nextCode_)] = static_cast<std::uint16_t>(prefix);
    height_[static_cast<std::size_t>(nextCode_)] = 0;
    int code = prefix;
    for (int height = 1; height_[static_cast<std::size_t>(code)] < height; ++height) {
        height_[static_cast<std::size_t>(code)] = static_cast<std::uint16_t>(height);
        if (code < kIndexes) break;
        code = parent_[static_cast<std::size_t>(code)];
    }
}

void GifLzwEncoder::put(int code) {
    bitBuffer_ |= static_cast<std::uint32_t>(code) << bitCount_;
    bitCount_ += codeBits_;
    while (bitCount_ >= 8) {
        out_->push_back(static_cast<std::uint8_t>(bitBuffer_));
        bitBuffer_ >>= 8;
        bitCount_ -= 8;
    }
}

// Depth first through the strings that the pixels from position on can be
// written as, from the one-index strings of the given indexes (up to two; -1
// for none), keeping the longest one longer than bestLength_ in bestLength_
// and bestNode_. Preferred indexes are tried first, so of equally long
// strings the one that keeps to them wins.
void GifLzwEncoder::search(int first, int second, std::size_t position) {
    const std::uint8_t* preferred = pixels_.preferred;
    const std::int8_t* alternative = pixels_.alternative;
    const std::uint16_t* children = children_.data();
    const std::uint16_t* height = height_.data();
    const std::size_t count = pixels_.count;
    int bestLength = bestLength_, bestNode = bestNode_;
    // At most one branch waits for each index of the string being followed.
    Visit* const bottom = stack_.data();
    Visit* top = bottom;
    if (second >= 0) *top++ = {second, position + 1, 1};
    *top++ = {first, position + 1, 1};
    while (top != bottom) {
        Visit at = *--top;
        // Down the preferred indexes, leaving the other branches for later.
        while (true) {
            if (at.length > bestLength) bestLength = at.length, bestNode = at.node;
            if (at.position >= count || at.length + height[at.node] <= bestLength) break;
            const std::uint16_t* below = children + static_cast<std::size_t>(at.node * kIndexes);
            const int other = alternative[at.position];
            if (other >= 0) {
                const int code = below[other];
                if (code != 0 && at.length + 1 + height[code] > bestLength) *top++ = {code, at.position + 1, at.length + 1};
            }
            const int code = below[preferred[at.position]];
            if (code == 0) break;
            at = {code, at.position + 1, at.length + 1};
        }
    }
    bestLength_ = bestLength;
    bestNode_ = bestNode;
}

// The longest string the pixels from position can be written as, if it is
// longer than longerThan; else a match with node -1.
GifLzwEncoder::Match GifLzwEncoder::longestAt(std::size_t position, int longerThan) {
    if (position >= pixels_.count) return {-1, 0};
    bestLength_ = longerThan;
    bestNode_ = -1;
    search(pixels_.preferred[position], pixels_.alternative[position], position);
    return {bestNode_, bestLength_};
}

// The string for the next code while the table grows, and the string the
// decoder adds as it reads it (previous + the code's first index) put in.
// That string may already be the code's own, as in a run of one index.
GifLzwEncoder::Match GifLzwEncoder::growingMatch(std::size_t position, int previous) {
    const auto addTentatively = [&](int index) {
        if (previous < 0 || children_[static_cast<std::size_t>(previous * kIndexes + index)] != 0) return false;
        add(previous, index);
        return true;
    };
    const auto removeTentative = [&](int index) { children_[static_cast<std::size_t>(previous * kIndexes + index)] = 0; };

    // Keeping to the preferred indexes.
    const int first = pixels_.preferred[position];
    bool tentative = addTentatively(first);
    int node = first;
    std::size_t end = position + 1;
    for (; end < pixels_.count; ++end) {
        const int code = children_[static_cast<std::size_t>(node * kIndexes + pixels_.preferred[end])];
        if (code == 0) break;
        node = code;
    }
    if (tentative) removeTentative(first);
    Match match{node, static_cast<int>(end - position)};

    // Taking either index anywhere, if that is much longer.
    int chosenFirst = first;
    bestLength_ = match.length + kDetourRuns * pixels_.pixelGroup - 1;
    bestNode_ = -1;
    const int options[2] = {first, pixels_.alternative[position]};
    for (const int option : options) {
        if (option < 0) continue;
        tentative = addTentatively(option);
        const int before = bestNode_;
        search(option, -1, position);
        if (bestNode_ != before) chosenFirst = option;
        if (tentative) removeTentative(option);
    }
    if (bestNode_ >= 0) match = {bestNode_, bestLength_};
    else chosenFirst = first;

    if (previous >= 0 && children_[static_cast<std::size_t>(previous * kIndexes + chosenFirst)] == 0) add(previous, chosenFirst);
    return match;
}

// Ends the code earlier when the code after it then reaches further than
// by more than bonus pixels: a longest-first parse is not the best one.
// Returns the longest string where the code now ends.
GifLzwEncoder::Match GifLzwEncoder::shortenForNext(std::size_t position, Match& match, int candidates, int bonus) {
    Match next = longestAt(position + static_cast<std::size_t>(match.length), 0);
    if (match.length < 2) return next;
    int reach = match.length + next.length + bonus;
    int bestLength = match.length;
    for (int length = match.length - 1, tried = 0; length >= 1 && tried < candidates; --length) {
        const std::size_t end = position + static_cast<std::size_t>(length);
        if (!endsRun(end)) continue;
        ++tried;
        const Match further = longestAt(end, reach - length);
        if (further.node < 0) continue;
        reach = length + further.length;
        bestLength = length;
        next = further;
    }
    for (; match.length > bestLength; --match.length) match.node = parent_[static_cast<std::size_t>(match.node)];
    return next;
}

bool GifLzwEncoder::endsRun(std::size_t position) const {
    const std::size_t x = static_cast<std::size_t>(pixels_.left) + position % static_cast<std::size_t>(pixels_.rowWidth);
    return x % static_cast<std::size_t>(pixels_.pixelGroup) == 0;
}

}  // namespace leafshow
