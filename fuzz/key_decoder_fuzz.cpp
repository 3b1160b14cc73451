// Random bytes in random reads at random times: the decoder never crashes,
// holds back no more than one short sequence (or one reply, with an Esc
// typed just before it), and gives the Esc key only for a lone 27, or
// kitty's CSI 27 u (Esc) and CSI 91;5 u (Ctrl+[, also 27). Every byte is a
// key's, a reply's or dropped, once.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/ansi/key_decoder.h"

namespace {

bool isEscSequence(std::string_view bytes) {
    return bytes == "\x1b" || bytes == "\x1b[27u" || bytes == "\x1b[27;1u" || bytes == "\x1b[91;5u";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace leafshow;
    // The longest reply the decoder waits for, and an Esc in front of it.
    constexpr std::size_t kLongestHeld = 512 + 1;
    // Each step of the pure decoder: an Esc comes only from an Esc sequence,
    // and a lone 27 only when no more input is coming.
    for (std::size_t at = 0; at < size;) {
        for (bool idle : {false, true}) {
            const KeyStep step = decodeKeyStep({data + at, size - at}, idle);
            if (step.kind == KeyStep::Kind::NeedMore) {
                if (idle || size - at > kLongestHeld) std::abort();
                continue;
            }
            if (step.length == 0 || step.length > size - at) std::abort();
            const std::string_view bytes(reinterpret_cast<const char*>(data + at), step.length);
            if (step.kind == KeyStep::Kind::Key && step.key.isEsc() && !isEscSequence(bytes)) std::abort();
            // Before more input, a lone 27 is Esc only in front of a reply.
            if (step.kind == KeyStep::Kind::Key && bytes == "\x1b" && !idle &&
                decodeKeyStep({data + at + 1, size - at - 1}, false).kind != KeyStep::Kind::Reply)
                std::abort();
            if (step.kind == KeyStep::Kind::Reply && (bytes[0] != 0x1b || step.length < 3)) std::abort();
        }
        at += decodeKeyStep({data + at, size - at}, true).length;
    }
    // The decoder fed in reads whose sizes and gaps the first bytes choose.
    if (size < 2) return 0;
    KeyDecoder decoder;
    decoder.expectReplies(data[1] & 1);
    std::int64_t now = 0;
    std::size_t escapes = 0;
    for (std::size_t i = 2; i < size; ++i) escapes += data[i] == 27;
    std::size_t esc = 0;
    for (std::size_t at = 2; at < size;) {
        const std::size_t chunk = 1 + (data[at] % (data[0] % 16 + 1));
        const std::size_t count = std::min(chunk, size - at);
        decoder.feed({data + at, count}, now);
        at += count;
        now += (data[at % size] % 4) * 50'000'000;  // 0 to 150 ms: within the escape wait and past it
        while (auto key = decoder.take(now)) esc += key->isEsc();
        while (decoder.takeReply()) {}
    }
    while (auto key = decoder.take(now + 2'000'000'000)) esc += key->isEsc();
    if (esc > escapes || decoder.holdingPrefix() || decoder.typedBytes() > size - 2) std::abort();
    return 0;
}
