// Terminal input to PC keystrokes. A terminal sends a key as one byte, a
// UTF-8 sequence or an escape sequence; the presentation wants what the PC
// keyboard service gives: one character (Esc is 27), or 0 and a scan code for
// a function, cursor or Alt key.
//
// The decoder is pure: it owns no file and no clock. The backend hands it the
// bytes of each read() with the time they arrived and asks for keys with the
// time now, so a lone Esc can be told from the start of a sequence that was
// split across reads: what could still be a sequence waits for its next
// byte, up to the escape wait, as terminal libraries wait (ncurses for
// ESCDELAY). Decoded keys wait in the PC's keyboard buffer, which loses
// what comes while it is full (Esc never), so the backend reads everything
// the terminal has as it comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/keyboard_buffer.h"
#include "core/machine.h"

namespace leafshow {

// One step of decoding from the start of some pending bytes.
struct KeyStep {
    enum class Kind {
        Key,       // `key` is whole, made of the first `length` bytes
        Drop,      // the first `length` bytes give no key (unknown sequence, bad byte)
        NeedMore,  // a prefix that more bytes could still complete
    };
    Kind kind = Kind::NeedMore;
    std::size_t length = 0;
    PolledKey key;
};

// Decodes the first key of bytes (not empty). With inputIdle, no more bytes
// are coming soon, so a prefix is resolved: a lone Esc is the Esc key, Esc
// and one printable byte an Alt key, and anything else drops its first byte.
KeyStep decodeKeyStep(std::span<const std::uint8_t> bytes, bool inputIdle);

// How long after a read that ended inside a sequence (a lone Esc above all)
// the sequence is taken as ended. Over ssh on a slow link the bytes of one
// key can come 80 ms apart; 100 ms keeps such a key whole, and a lone Esc,
// taken at the first key poll after the wait, still answers within a frame
// of it.
inline constexpr std::int64_t kDefaultEscapeWaitNanos = 100'000'000;
// The longest wait ESCDELAY may ask for (ncurses' own default): any longer
// and Esc would seem not to work at all.
inline constexpr std::int64_t kLongestEscapeWaitNanos = 1'000'000'000;

// The escape wait ESCDELAY asks for, in milliseconds as ncurses reads it:
// decimal digits only, cut to kLongestEscapeWaitNanos when longer. Unset,
// empty or anything else (a sign, a unit, spaces) gives the default.
std::int64_t escapeWaitNanosFor(const char* escdelay);

class KeyDecoder {
public:
    explicit KeyDecoder(std::int64_t escapeWaitNanos = kDefaultEscapeWaitNanos) : escapeWaitNanos_(escapeWaitNanos) {}

    // The bytes one read() returned, at monotonic time now. Keys decoded
    // while the keyboard buffer is full are lost, except Esc.
    void feed(std::span<const std::uint8_t> bytes, std::int64_t now);
    // The oldest whole key by time now, if any. Never waits. The caller has
    // read what there is to read: a sequence the bytes fed so far leave
    // unfinished is taken as ended here, once the wait since its last byte
    // is over.
    std::optional<PolledKey> take(std::int64_t now);

    // Keys decoded and not yet taken (at most KeyboardBuffer::kCapacity).
    std::size_t keysReady() const { return ready_.size(); }
    // Bytes of an unfinished sequence held back until more come or the wait ends.
    bool holdingPrefix() const { return !pending_.empty(); }
    // Forgets everything, as when typed keys are discarded.
    void clear();

private:
    void decodePending(bool inputIdle);

    std::int64_t escapeWaitNanos_;
    std::string pending_;  // bytes not yet decoded: at most one unfinished sequence between calls
    std::int64_t pendingSince_ = 0;
    bool pendingFoundBufferFull_ = false;  // when the read that left pending_ came
    KeyboardBuffer ready_;
};

}  // namespace leafshow
