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
//
// The same bytes carry the terminal's answers to what the program asked it
// (a status report, its attributes, its size in pixels, a graphics reply).
// Those are taken out whole and handed out apart from the keys: never a
// key, never lost to a full keyboard buffer, and never in the way of a key
// typed between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/keyboard_buffer.h"
#include "core/machine.h"

namespace leafshow {

// An answer the terminal sent, as it came: a control sequence that no key
// sends (CSI ... n, CSI ? ... c or CSI > ... c, CSI ... t, CSI ? ... S), a
// graphics reply (ESC _ G ... ESC \ as kitty sends it), or a device control
// string (ESC P 1 $ r ... ESC \ for a setting asked, ESC P 1 + r ... for a
// capability, ESC P > | ... for the terminal's version).
struct TerminalReply {
    enum class Kind : std::uint8_t { Control, Graphics, DeviceControl };
    Kind kind = Kind::Control;
    char marker = 0;  // a control sequence's private marker ('?', '>'), or 0
    char final = 0;   // a control sequence's final byte ('n', 'c', 't', 'S')
    // Its parameters after the marker; a graphics reply's text after "G", a
    // device control string's after "P", their ESC \ left out.
    std::string text;

    // The numbers of the parameters in order, split at ';' (a missing one
    // reads 0, sub-parameters after ':' are left out).
    std::vector<long> numbers() const;
    // The answer to a device status request (CSI 5 n): CSI 0 n, or CSI 3 n
    // from a terminal that reports a fault; either comes once everything
    // sent before the request has been processed.
    bool isStatusReport() const { return kind == Kind::Control && marker == 0 && final == 'n' && (text == "0" || text == "3"); }
};

// One step of decoding from the start of some pending bytes.
struct KeyStep {
    enum class Kind {
        Key,       // `key` is whole, made of the first `length` bytes
        Drop,      // the first `length` bytes give no key (unknown sequence, bad byte)
        NeedMore,  // a prefix that more bytes could still complete
        Reply,     // the first `length` bytes are a terminal's reply, no key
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
// How long the rest of a reply may take once its first bytes (ESC [ and a
// parameter, or ESC _ G) have come, while answers are awaited: a reply is
// split only by the link, and its pieces may come further apart than a
// key's on a link that is slow both ways. A lone Esc still waits only the
// escape wait.
inline constexpr std::int64_t kReplyWaitNanos = 1'000'000'000;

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

    // The oldest reply decoded and not yet taken. Replies are kept apart
    // from keys, up to kMostReplies; more are lost.
    std::optional<TerminalReply> takeReply();
    static constexpr std::size_t kMostReplies = 256;
    // While answers are awaited, the start of what may be a reply waits for
    // its rest up to kReplyWaitNanos instead of the escape wait.
    void expectReplies(bool expecting) { expectingReplies_ = expecting; }
    // Bytes fed so far that were typed: decoded as keys or dropped, not
    // replies (a prefix still held back counts once it is decided).
    std::uint64_t typedBytes() const { return typedBytes_; }

    // Keys decoded and not yet taken (at most KeyboardBuffer::kCapacity).
    std::size_t keysReady() const { return ready_.size(); }
    // Bytes of an unfinished sequence held back until more come or the wait ends.
    bool holdingPrefix() const { return !pending_.empty(); }
    // Forgets everything, as when typed keys are discarded.
    void clear();

private:
    void decodePending(bool inputIdle);
    bool pendingMayBeReply() const;

    std::int64_t escapeWaitNanos_;
    bool expectingReplies_ = false;
    std::uint64_t typedBytes_ = 0;
    std::deque<TerminalReply> replies_;
    std::string pending_;  // bytes not yet decoded: at most one unfinished sequence between calls
    std::int64_t pendingSince_ = 0;
    bool pendingFoundBufferFull_ = false;  // when the read that left pending_ came
    KeyboardBuffer ready_;
};

}  // namespace leafshow
