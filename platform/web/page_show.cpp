#include "platform/web/page_show.h"

#include <cstring>

#include "content/content_stream.h"
#include "core/fault.h"
#include "core/palette.h"
#include "engine/message_text.h"
#include "render/psf_font.h"

namespace leafshow {

PageShow::PageShow(MillisSource now, double secondsOfDay, PlayRange range)
    : platform_(now, secondsOfDay), player_(platform_, builtinContentRecords(), range) {}

PageAdvance PageShow::advance() {
    PageAdvance result;
    const std::int64_t before = platform_.framesPresented();
    PlayerStep step = started_ ? player_.step() : player_.start();
    started_ = true;
    while (step.next == PlayerStep::Next::Frame && platform_.framesPresented() == before) step = player_.step();
    result.frameShown = platform_.framesPresented() != before;
    switch (step.next) {
    case PlayerStep::Next::Frame: result.dueNow = true; break;
    case PlayerStep::Next::Wait: result.waitMillis = platform_.millisUntilNextTick(); break;
    case PlayerStep::Next::Ended:
        if (state_ == PageShowState::Playing) finish(step.outcome);
        break;
    }
    return result;
}

void PageShow::finish(const PlayOutcome& outcome) {
    if (outcome.fault) {
        state_ = PageShowState::Faulted;
        // The page shows the lines in a box of their own: no newline after the last.
        faultText_ = faultReport(*outcome.fault);
        faultText_.pop_back();
        return;
    }
    state_ = platform_.tookEsc() ? PageShowState::EndedByEsc : PageShowState::EndedAtLastFrame;
}

void PageShow::typeKey(const PolledKey& key) {
    if (state_ == PageShowState::Playing) platform_.typeKey(key);
}

// A canvas takes RGBA bytes in memory order, four to a pixel.
const std::vector<std::uint8_t>& PageShow::picture(PictureShape shape) {
    if (!shape_ || shape_->scale != shape.scale || shape_->squarePixels != shape.squarePixels) {
        rasterizer_.emplace(builtinFont(), shape);
        shape_ = shape;
    }
    rasterizer_->draw(platform_.screen().memory(), indexed_);
    static const auto kRgba = [] {
        std::array<std::array<std::uint8_t, 4>, 16> table{};
        for (int colour = 0; colour < 16; ++colour) {
            const auto rgb = cgaRgb(colour);
            table[static_cast<std::size_t>(colour)] = {rgb[0], rgb[1], rgb[2], 255};
        }
        return table;
    }();
    rgba_.resize(indexed_.pixels.size() * 4);
    std::uint8_t* out = rgba_.data();
    for (const std::uint8_t colour : indexed_.pixels) {
        std::memcpy(out, kRgba[colour & 15].data(), 4);
        out += 4;
    }
    return rgba_;
}

// The page parts the paragraphs again where four blanks stand.
std::string scrollerMessage() {
    const auto paragraphs = messageParagraphs(builtinContentRecords());
    if (!std::holds_alternative<std::vector<std::string>>(paragraphs)) return {};
    std::string message;
    for (const std::string& paragraph : std::get<std::vector<std::string>>(paragraphs)) {
        if (!message.empty()) message += "    ";
        message += paragraph;
    }
    return message;
}

}  // namespace leafshow
