/*
 * Steps the player from the page's event loop and turns each result into what the page does next:
 * draw, advance again or wait. When the player ends, its outcome and the last key taken settle the
 * final state, and keys typed after that are dropped. The free functions work from the built-in
 * content without a running show.
 */
#include "platform/web/page_show.h"

#include "content/content_stream.h"
#include "core/fault.h"
#include "engine/message_text.h"
#include "engine/presentation.h"

namespace leafshow {

PageShow::PageShow(MillisSource now, double secondsOfDay, PlayRange range)
    : platform_(now, secondsOfDay), player_(platform_, builtinContentRecords(), range) {}

PageAdvance PageShow::advance() {
    PageAdvance result;
    // The loop below compares against this count, so it stops at the first step that presents a
    // frame, or earlier at a wait or the end.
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
        // The first ending settles the state; advancing again after it changes nothing here.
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
        // A position that did not move also ends the count, or a resting scroller would loop
        // forever. The frame is counted first: reaching the limit on the third skip returns 3.
        if (presentation.scrollPos >= presentation.scrollLimit || presentation.scrollPos == before) return frame;
    }
}

// The page parts the paragraphs again where four blanks stand.
std::string scrollerMessage() {
    const auto paragraphs = messageParagraphs(builtinContentRecords());
    if (!std::holds_alternative<std::vector<std::string>>(paragraphs)) return {};
    std::string message;
    for (const std::string& paragraph : std::get<std::vector<std::string>>(paragraphs)) {
        // Blanks go in only once there is text before them, so none lead or trail.
        if (!message.empty()) message += "    ";
        message += paragraph;
    }
    return message;
}

}  // namespace leafshow
