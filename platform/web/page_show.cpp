#include "platform/web/page_show.h"

#include "content/content_stream.h"
#include "core/cp437.h"
#include "engine/presentation.h"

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
    case PlayerStep::Next::Wait:
        result.waitMillis = platform_.millisUntilNextTick();
        result.dueAtMillis = platform_.nextTickAtMillis();
        break;
    case PlayerStep::Next::Ended:
        if (state_ == PageShowState::Playing) finish(step.outcome);
        break;
    }
    return result;
}

void PageShow::finish(const PlayOutcome& outcome) {
    if (outcome.fault) {
        state_ = PageShowState::Faulted;
        faultText_ = outcome.fault->message + " in " + outcome.fault->where + "\n";
        if (!outcome.fault->cause.empty()) faultText_ += outcome.fault->cause + "\n";
        faultText_ += kHitAnyKey;
        return;
    }
    state_ = platform_.tookEsc() ? PageShowState::EndedByEsc : PageShowState::EndedAtLastFrame;
}

void PageShow::typeKey(const PolledKey& key) {
    if (state_ == PageShowState::Playing) platform_.typeKey(key);
}

// Counted on a presentation nobody sees, as the scroller moves in a show.
std::int64_t messageFrames() {
    TextScreen scratch;
    Presentation presentation(scratch);
    ContentStream content(builtinContentRecords());
    if (presentation.startUp(content)) return 0;
    std::int64_t frame = 0;
    for (;;) {
        const float before = presentation.scrollPos;
        presentation.skipFrame();
        ++frame;
        if (presentation.scrollPos >= presentation.scrollLimit || presentation.scrollPos == before) return frame;
    }
}

// The text is built by the presentation's own start-up, on a screen nobody
// sees, so the page says exactly what the scroller carries.
std::string scrollerMessage() {
    TextScreen scratch;
    Presentation presentation(scratch);
    ContentStream content(builtinContentRecords());
    if (presentation.startUp(content)) return {};
    const std::string& text = presentation.ScrollText;
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    std::string message;
    for (std::size_t i = first; i <= last; ++i) appendUtf8(message, cp437ToUnicode(static_cast<std::uint8_t>(text[i])));
    return message;
}

}  // namespace leafshow
