// The functions the page's scripts call. Each instance of the module holds
// one show at a time, started again for each play and each seek, and the
// picture on the canvas, which outlives the shows; the page's own instance
// (when the show runs in a worker) only reads keys and the message. Numbers
// cross as int or double: frame numbers need more than 31 bits once a show
// started near the largest --from has run on. The marks are the one list of
// what the page may call: the build exports what is marked, and checks that
// the page's scripts call nothing else.
#include <emscripten/emscripten.h>

#include <memory>
#include <optional>

#include "platform/web/page_keys.h"
#include "platform/web/page_picture.h"
#include "platform/web/page_show.h"
#include "render/psf_font.h"
#include "render/rasterizer.h"

using namespace leafshow;

namespace {

std::unique_ptr<PageShow> show;
PageAdvance lastAdvance;
std::optional<PolledKey> lastPressed;
std::optional<PagePicture> picture;
std::string message;

double pageMillis() { return emscripten_get_now(); }

}  // namespace

extern "C" {

// toFrame 0: no last frame. secondsOfDay: the local time of day now.
EMSCRIPTEN_KEEPALIVE void leafshow_start(double fromFrame, double toFrame, double secondsOfDay) {
    PlayRange range;
    range.fromFrame = static_cast<std::int64_t>(fromFrame);
    if (toFrame > 0) range.toFrame = static_cast<std::int64_t>(toFrame);
    show = std::make_unique<PageShow>(pageMillis, secondsOfDay, range);
    lastAdvance = {};
}

// Returns 1 when a new frame is to be drawn. leafshow_due_now and
// leafshow_due_at_millis then say when to call it again.
EMSCRIPTEN_KEEPALIVE int leafshow_advance() {
    lastAdvance = show->advance();
    return lastAdvance.frameShown ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int leafshow_due_now() { return lastAdvance.dueNow ? 1 : 0; }
// When the next tick begins, on performance.now()'s clock.
EMSCRIPTEN_KEEPALIVE double leafshow_due_at_millis() { return lastAdvance.dueAtMillis; }

// The show's PageShowState as a number; the build gives the scripts its names.
EMSCRIPTEN_KEEPALIVE int leafshow_state() { return static_cast<int>(show->state()); }
EMSCRIPTEN_KEEPALIVE double leafshow_last_frame() { return static_cast<double>(show->lastFrame()); }
EMSCRIPTEN_KEEPALIVE const char* leafshow_fault_text() { return show->faultText().c_str(); }

// What a key press means. Returns bits 1: it is a key of the show (then
// leafshow_pressed_key gives it), 2: keep the browser from acting on it,
// 4: switch full screen.
EMSCRIPTEN_KEEPALIVE int leafshow_key_down(const char* key, const char* code, int modifiers) {
    const PageKeyPress press = pageKeyPress(key, code, static_cast<unsigned>(modifiers));
    lastPressed = press.key;
    return (press.key ? 1 : 0) | (press.keepFromBrowser ? 2 : 0) | (press.togglesFullscreen ? 4 : 0);
}
// The key of the last press, packed: its length, then its bytes at bits 8 and 16.
EMSCRIPTEN_KEEPALIVE int leafshow_pressed_key() {
    if (!lastPressed) return 0;
    return lastPressed->length | lastPressed->bytes[0] << 8 | lastPressed->bytes[1] << 16;
}
// Types a key packed as leafshow_pressed_key packs it.
EMSCRIPTEN_KEEPALIVE void leafshow_type_key(int packed) {
    const int length = packed & 0xFF;
    const auto first = static_cast<std::uint8_t>(packed >> 8), second = static_cast<std::uint8_t>(packed >> 16);
    if (show && length == 1) show->typeKey(PolledKey::character(first));
    if (show && length == 2) show->typeKey(PolledKey::extended(second));
}

// The picture as shown, and the canvas that holds it (narrow: one pixel
// across for each of the font's, which the browser enlarges).
EMSCRIPTEN_KEEPALIVE int leafshow_picture_width(int scale, int square) { return pictureSize(builtinFont(), {scale, square != 0}).width; }
EMSCRIPTEN_KEEPALIVE int leafshow_picture_height(int scale, int square) { return pictureSize(builtinFont(), {scale, square != 0}).height; }
EMSCRIPTEN_KEEPALIVE int leafshow_canvas_width(int scale, int square, int narrow) {
    return PagePicture::canvasSize(builtinFont(), {scale, square != 0}, narrow != 0).width;
}

// Brings the picture at a shape, narrow or not, up to date with the show's display memory
// (all of it when everything is set: the canvas was cleared) and returns how
// many parts of it changed; leafshow_changed_parts then holds x, y, width,
// height of each, and leafshow_pixels the RGBA picture. Both stay valid
// until the next call.
EMSCRIPTEN_KEEPALIVE int leafshow_draw(int scale, int square, int narrow, int everything) {
    const PictureShape shape{scale, square != 0};
    const bool sameShape = picture && picture->shape().scale == shape.scale && picture->shape().squarePixels == shape.squarePixels &&
                           picture->narrow() == (narrow != 0);
    if (!sameShape) picture.emplace(builtinFont(), shape, narrow != 0);
    return static_cast<int>(picture->draw(show->display(), everything != 0 || !sameShape).size());
}
EMSCRIPTEN_KEEPALIVE const PictureRect* leafshow_changed_parts() { return picture->changed().data(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* leafshow_pixels() { return picture->rgba(); }

// The frame in which the scroller reaches the end of the message.
EMSCRIPTEN_KEEPALIVE double leafshow_message_frames() { return static_cast<double>(messageFrames()); }

EMSCRIPTEN_KEEPALIVE const char* leafshow_message() {
    if (message.empty()) message = scrollerMessage();
    return message.c_str();
}

}  // extern "C"
