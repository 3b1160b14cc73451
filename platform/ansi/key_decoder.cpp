#include "platform/ansi/key_decoder.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/cp437.h"

namespace leafshow {

namespace {

constexpr std::uint8_t kEsc = 27;
// Longer than any key a terminal sends; a longer "sequence" is noise.
constexpr std::size_t kLongestSequence = 32;
// Longer than any reply asked for: its attributes (DA1 lists any number),
// a graphics reply with its message.
constexpr std::size_t kLongestReply = 512;

bool isPrivateMarker(std::uint8_t c) { return c >= '<' && c <= '?'; }

// Keys that come as escape sequences, with the scan codes the PC's enhanced
// keyboard service gives for them plain, with Shift, with Ctrl and with Alt.
// clang-format off
enum class Named : std::uint8_t {
    Up, Down, Right, Left, Centre, Home, End, Insert, Delete, PageUp, PageDown,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, BackTab,
};
// clang-format on

struct ScanCodes {
    std::uint8_t plain, shift, ctrl, alt;  // 0: the PC has no code of its own, use plain
};

// clang-format off
constexpr std::array<ScanCodes, 24> kScanCodes = {{
    {0x48, 0, 0x8D, 0x98}, {0x50, 0, 0x91, 0xA0}, {0x4D, 0, 0x74, 0x9D}, {0x4B, 0, 0x73, 0x9B},
    {0x4C, 0, 0x8F, 0},    {0x47, 0, 0x77, 0x97}, {0x4F, 0, 0x75, 0x9F}, {0x52, 0, 0x92, 0xA2},
    {0x53, 0, 0x93, 0xA3}, {0x49, 0, 0x84, 0x99}, {0x51, 0, 0x76, 0xA1},
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A}, {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D}, {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F},
    {0x43, 0x5C, 0x66, 0x70}, {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
    {0x0F, 0, 0, 0},
}};
// clang-format on

// xterm's modifier parameter is 1 + a bit set: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta.
PolledKey namedKey(Named which, int modifierParameter) {
    const ScanCodes& codes = kScanCodes[static_cast<std::size_t>(which)];
    const int bits = modifierParameter > 1 ? modifierParameter - 1 : 0;
    std::uint8_t code = codes.plain;
    if (bits & 4) code = codes.ctrl;
    else if (bits & (2 | 8)) code = codes.alt;
    else if (bits & 1) code = codes.shift;
    return PolledKey::extended(code != 0 ? code : codes.plain);
}

// The scan code of the US-layout key that types each ASCII character.
constexpr std::array<std::uint8_t, 128> makeKeyScanCodes() {
    std::array<std::uint8_t, 128> table{};
    auto row = [&table](const char* keys, const char* shifted, std::uint8_t first) {
        for (int i = 0; keys[i] != 0; ++i) {
            table[static_cast<std::uint8_t>(keys[i])] = static_cast<std::uint8_t>(first + i);
            table[static_cast<std::uint8_t>(shifted[i])] = static_cast<std::uint8_t>(first + i);
        }
    };
    row("1234567890-=", "!@#$%^&*()_+", 0x02);
    row("qwertyuiop[]", "QWERTYUIOP{}", 0x10);
    row("asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E);
    row("\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B);
    table[' '] = 0x39;
    table['\t'] = 0xA5;  // Alt+Tab
    table['\r'] = 0x1C;  // Alt+Enter
    table[0x7F] = 0x0E;  // Alt+Backspace
    table[0x08] = 0x0E;
    return table;
}
constexpr std::array<std::uint8_t, 128> kKeyScanCodes = makeKeyScanCodes();

// Alt and a key: 0 and a scan code, the number row having codes of its own.
std::optional<PolledKey> altKey(std::uint8_t c) {
    if (c >= 128 || kKeyScanCodes[c] == 0) return std::nullopt;
    const std::uint8_t scan = kKeyScanCodes[c];
    return PolledKey::extended(scan >= 0x02 && scan <= 0x0D ? static_cast<std::uint8_t>(scan + 0x76) : scan);
}

// A plain byte as the PC gives it; the terminal's Backspace (DEL) is 8 there.
PolledKey plainKey(std::uint8_t c) { return PolledKey::character(c == 0x7F ? 8 : c); }

KeyStep keyOf(std::size_t length, PolledKey key) { return {KeyStep::Kind::Key, length, key}; }
KeyStep dropOf(std::size_t length) { return {KeyStep::Kind::Drop, length, {}}; }
KeyStep needMore() { return {KeyStep::Kind::NeedMore, 0, {}}; }
KeyStep replyOf(std::size_t length) { return {KeyStep::Kind::Reply, length, {}}; }

// The control sequences terminals answer with, which no key sends: status
// reports (n), device attributes (? c, > c), window reports (t), graphics
// attributes (? S).
bool isReplySequence(std::span<const std::uint8_t> body, std::uint8_t final) {
    const std::uint8_t marker = body.empty() ? 0 : body[0];
    for (std::size_t i = isPrivateMarker(marker) ? 1 : 0; i < body.size(); ++i) {
        if (!(body[i] >= '0' && body[i] <= '9') && body[i] != ';' && body[i] != ':') return false;
    }
    switch (final) {
    case 'n': return marker != '<' && marker != '=';
    case 'c': return marker == '?' || marker == '>';
    case 't': return !isPrivateMarker(marker);
    case 'S': return marker == '?';
    default: return false;
    }
}

// Up to four numeric parameters of a CSI sequence; sub-parameters after ':'
// (kitty's alternate keys) are skipped. Absent ones read 0.
std::array<int, 4> csiParameters(std::span<const std::uint8_t> params) {
    std::array<int, 4> fields{};
    std::size_t field = 0;
    bool inSub = false;
    for (std::uint8_t c : params) {
        if (c == ';') {
            if (++field == fields.size()) break;
            inSub = false;
        } else if (c == ':') {
            inSub = true;
        } else if (c >= '0' && c <= '9' && !inSub && fields[field] < 100000) {
            fields[field] = fields[field] * 10 + (c - '0');
        }
    }
    return fields;
}

// clang-format off
std::optional<Named> tildeKey(int number) {
    switch (number) {
    case 1: case 7: return Named::Home;
    case 2: return Named::Insert;
    case 3: return Named::Delete;
    case 4: case 8: return Named::End;
    case 5: return Named::PageUp;
    case 6: return Named::PageDown;
    case 11: case 12: case 13: case 14: case 15:
        return static_cast<Named>(static_cast<int>(Named::F1) + number - 11);
    case 17: case 18: case 19: case 20: case 21:
        return static_cast<Named>(static_cast<int>(Named::F6) + number - 17);
    case 23: return Named::F11;
    case 24: return Named::F12;
    default: return std::nullopt;
    }
}
// clang-format on

std::optional<Named> letterKey(std::uint8_t final) {
    switch (final) {
    case 'A': return Named::Up;
    case 'B': return Named::Down;
    case 'C': return Named::Right;
    case 'D': return Named::Left;
    case 'E': return Named::Centre;
    case 'F': return Named::End;
    case 'H': return Named::Home;
    case 'P': return Named::F1;
    case 'Q': return Named::F2;
    case 'R': return Named::F3;
    case 'S': return Named::F4;
    case 'Z': return Named::BackTab;
    default: return std::nullopt;
    }
}

// kitty's keyboard protocol: CSI code ; modifiers u. Esc is 27 unmodified
// (taken before this); Esc with a modifier is no key the PC has.
std::optional<PolledKey> kittyKey(int code, int modifierParameter) {
    const int bits = modifierParameter > 1 ? modifierParameter - 1 : 0;
    if (code <= 0 || code == kEsc || code >= 0x110000) return std::nullopt;
    if (code < 128) {
        const auto c = static_cast<std::uint8_t>(code);
        if (bits & (2 | 8)) return altKey(c);
        // Ctrl and a key is its control character, as the PC gives it: Ctrl+[ is 27.
        if (bits == 4 && ((c >= 'a' && c <= 'z') || (c >= '@' && c <= '_'))) return PolledKey::character(c & 0x1F);
        return plainKey(c);
    }
    if (auto glyph = cp437FromUnicode(static_cast<char32_t>(code))) return PolledKey::character(*glyph);
    return std::nullopt;
}

// A complete CSI sequence: its parameter and intermediate bytes and final.
KeyStep csiKey(std::span<const std::uint8_t> body, std::uint8_t final, std::size_t length) {
    // Keys have plain numeric parameters; private markers and intermediates
    // belong to reports and other sequences, which are no keys.
    for (std::uint8_t c : body) {
        if (!(c >= '0' && c <= '9') && c != ';' && c != ':') return dropOf(length);
    }
    const std::array<int, 4> p = csiParameters(body);
    std::optional<PolledKey> key;
    if (final == '~') {
        if (auto named = tildeKey(p[0])) key = namedKey(*named, p[1]);
    } else if (final == 'u') {
        // Esc, and Ctrl+[ which the PC gives as 27 too, only in the forms
        // kitty sends; other spellings of 27 are taken for nothing.
        const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
        if (text == "27" || text == "27;1" || text == "91;5") key = PolledKey::character(kEsc);
        else if (p[0] != '[') key = kittyKey(p[0], p[1]);
    } else if (auto named = letterKey(final)) {
        key = namedKey(*named, p[1]);
    }
    return key ? keyOf(length, *key) : dropOf(length);
}

// ESC [ ... : parameters 0x30-0x3F, intermediates 0x20-0x2F, a final 0x40-0x7E.
// The Linux console sends F1-F5 as ESC [ [ A to E.
KeyStep decodeCsi(std::span<const std::uint8_t> bytes, bool inputIdle) {
    std::size_t i = 2;
    if (i < bytes.size() && bytes[i] == '[') {
        if (bytes.size() < 4) return inputIdle ? dropOf(1) : needMore();
        const std::uint8_t c = bytes[3];
        if (c >= 'A' && c <= 'E') return keyOf(4, namedKey(static_cast<Named>(static_cast<int>(Named::F1) + c - 'A'), 1));
        return c >= 0x40 && c <= 0x7E ? dropOf(4) : dropOf(1);
    }
    while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;
    while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
    // A private marker makes it no key: it may be a reply with many parameters.
    const bool marked = bytes.size() > 2 && isPrivateMarker(bytes[2]);
    if (i >= (marked ? kLongestReply : kLongestSequence)) return dropOf(1);
    if (i == bytes.size()) {
        if (!inputIdle) return needMore();
        return i == 2 ? keyOf(2, *altKey('[')) : dropOf(1);
    }
    const std::uint8_t final = bytes[i];
    if (final < 0x40 || final > 0x7E) return dropOf(1);
    if (isReplySequence(bytes.subspan(2, i - 2), final)) return replyOf(i + 1);
    return csiKey(bytes.subspan(2, i - 2), final, i + 1);
}

// ESC O and one byte: cursor and F1-F4 keys in application mode, rxvt's
// Ctrl+cursor keys, and the keypad in application mode.
KeyStep decodeSs3(std::span<const std::uint8_t> bytes, bool inputIdle) {
    if (bytes.size() < 3) return inputIdle ? keyOf(2, *altKey('O')) : needMore();
    const std::uint8_t c = bytes[2];
    if (auto named = letterKey(c); named && c != 'Z') return keyOf(3, namedKey(*named, 1));
    if (c >= 'a' && c <= 'd') {
        constexpr Named rxvt[] = {Named::Up, Named::Down, Named::Right, Named::Left};
        return keyOf(3, namedKey(rxvt[c - 'a'], 5));
    }
    if (c >= 'j' && c <= 'y') return keyOf(3, PolledKey::character(static_cast<std::uint8_t>("*+,-./0123456789"[c - 'j'])));
    if (c == 'M') return keyOf(3, PolledKey::character('\r'));
    if (c == 'X') return keyOf(3, PolledKey::character('='));
    return c >= 0x40 && c <= 0x7E ? dropOf(3) : dropOf(1);
}

// The bytes that begin a string reply after its ESC: ESC _ G, a graphics
// reply; ESC P and a digit or '>', a device control reply (a status string,
// a capability, the terminal's version).
bool beginsStringReply(std::uint8_t introducer, std::uint8_t next) {
    if (introducer == '_') return next == 'G';
    return introducer == 'P' && ((next >= '0' && next <= '9') || next == '>');
}

// A string reply, ended by ESC \. ESC _ or ESC P and anything else is Alt
// and that key.
KeyStep decodeStringReply(std::span<const std::uint8_t> bytes, bool inputIdle) {
    if (bytes.size() < 3) return inputIdle ? keyOf(2, *altKey(bytes[1])) : needMore();
    if (!beginsStringReply(bytes[1], bytes[2])) return keyOf(2, *altKey(bytes[1]));
    for (std::size_t i = 3; i < bytes.size() && i < kLongestReply; ++i) {
        if (bytes[i] != kEsc) continue;
        if (i + 1 == bytes.size()) return inputIdle ? dropOf(1) : needMore();
        return bytes[i + 1] == '\\' ? replyOf(i + 2) : dropOf(1);
    }
    return bytes.size() < kLongestReply && !inputIdle ? needMore() : dropOf(1);
}

// The start of a reply that its next bytes will finish: ESC [ and at least
// one parameter byte, or the start of a string reply.
bool mayBeUnfinishedReply(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 3 || bytes[0] != kEsc) return false;
    if (bytes[1] == '_' || bytes[1] == 'P') return beginsStringReply(bytes[1], bytes[2]);
    return bytes[1] == '[' && bytes[2] >= 0x30 && bytes[2] <= 0x3F;
}

KeyStep decodeEscape(std::span<const std::uint8_t> bytes, bool inputIdle) {
    if (bytes.size() == 1) return inputIdle ? keyOf(1, PolledKey::character(kEsc)) : needMore();
    const std::uint8_t next = bytes[1];
    if (next == '[') return decodeCsi(bytes, inputIdle);
    if (next == 'O') return decodeSs3(bytes, inputIdle);
    if (next == '_' || next == 'P') return decodeStringReply(bytes, inputIdle);
    if (next != kEsc) {
        if (auto key = altKey(next)) return keyOf(2, *key);
        return dropOf(1);
    }
    // Esc before a reply is the Esc key, typed just before the terminal
    // answered; before anything else another Esc stands for nothing of its
    // own. Only the next byte or two are looked at, so a run of Esc bytes
    // (Esc held down) is never held back whole.
    if (bytes.size() == 2) return inputIdle ? dropOf(1) : needMore();
    if (bytes[2] != '[' && bytes[2] != '_' && bytes[2] != 'P') return dropOf(1);
    const std::span<const std::uint8_t> rest = bytes.subspan(1);
    const KeyStep after = decodeKeyStep(rest, false);
    if (after.kind == KeyStep::Kind::Reply) return keyOf(1, PolledKey::character(kEsc));
    if (after.kind == KeyStep::Kind::NeedMore) {
        if (!inputIdle) return needMore();
        if (mayBeUnfinishedReply(rest)) return keyOf(1, PolledKey::character(kEsc));
    }
    return dropOf(1);
}

// A UTF-8 sequence is one key: the code page 437 character that shows it.
KeyStep decodeUtf8(std::span<const std::uint8_t> bytes, bool inputIdle) {
    const std::uint8_t lead = bytes[0];
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0) return dropOf(1);
    char32_t code = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t i = 1; i < length; ++i) {
        if (i == bytes.size()) return inputIdle ? dropOf(1) : needMore();
        const std::uint8_t c = bytes[i];
        std::uint8_t low = 0x80, high = 0xBF;
        if (i == 1 && lead == 0xE0) low = 0xA0;   // overlong
        if (i == 1 && lead == 0xED) high = 0x9F;  // surrogates
        if (i == 1 && lead == 0xF0) low = 0x90;   // overlong
        if (i == 1 && lead == 0xF4) high = 0x8F;  // past U+10FFFF
        if (c < low || c > high) return dropOf(1);
        code = (code << 6) | (c & 0x3F);
    }
    if (auto glyph = cp437FromUnicode(code)) return keyOf(length, PolledKey::character(*glyph));
    return dropOf(length);
}

// A whole reply's parts.
TerminalReply replyFrom(std::span<const std::uint8_t> bytes) {
    TerminalReply reply;
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    if (bytes[1] == '_' || bytes[1] == 'P') {
        reply.kind = bytes[1] == '_' ? TerminalReply::Kind::Graphics : TerminalReply::Kind::DeviceControl;
        const std::size_t from = bytes[1] == '_' ? 3 : 2;
        reply.text.assign(text + from, bytes.size() - 2 - from);
        return reply;
    }
    std::size_t from = 2;
    if (isPrivateMarker(bytes[2])) reply.marker = text[from++];
    reply.final = text[bytes.size() - 1];
    reply.text.assign(text + from, bytes.size() - 1 - from);
    return reply;
}

}  // namespace

std::vector<long> TerminalReply::numbers() const {
    std::vector<long> numbers(1, 0);
    bool inSub = false;
    for (const char c : text) {
        if (c == ';') {
            numbers.push_back(0);
            inSub = false;
        } else if (c == ':') {
            inSub = true;
        } else if (c >= '0' && c <= '9' && !inSub && numbers.back() < 100'000'000) {
            numbers.back() = numbers.back() * 10 + (c - '0');
        }
    }
    return numbers;
}

KeyStep decodeKeyStep(std::span<const std::uint8_t> bytes, bool inputIdle) {
    const std::uint8_t first = bytes[0];
    if (first == kEsc) return decodeEscape(bytes, inputIdle);
    if (first < 0x80) return keyOf(1, plainKey(first));
    return decodeUtf8(bytes, inputIdle);
}

std::int64_t escapeWaitNanosFor(const char* escdelay) {
    if (escdelay == nullptr || *escdelay == 0) return kDefaultEscapeWaitNanos;
    std::int64_t nanos = 0;
    for (const char* c = escdelay; *c != 0; ++c) {
        if (*c < '0' || *c > '9') return kDefaultEscapeWaitNanos;
        // Past the longest the value no longer matters, only that it stays past it.
        if (nanos <= kLongestEscapeWaitNanos) nanos = nanos * 10 + (*c - '0') * 1'000'000;
    }
    return std::min(nanos, kLongestEscapeWaitNanos);
}

// A key goes into the buffer when its last byte comes. A prefix that only
// the wait completes (a lone Esc above all) came with its read, so whether
// the buffer had room is judged as it was then; an Esc goes in regardless,
// as the buffer never loses one.
void KeyDecoder::decodePending(bool inputIdle) {
    std::size_t position = 0;
    const auto* data = reinterpret_cast<const std::uint8_t*>(pending_.data());
    const bool lost = inputIdle && pendingFoundBufferFull_;
    while (position < pending_.size()) {
        const KeyStep step = decodeKeyStep({data + position, pending_.size() - position}, inputIdle);
        if (step.kind == KeyStep::Kind::NeedMore) break;
        if (step.kind == KeyStep::Kind::Reply) {
            if (replies_.size() < kMostReplies) replies_.push_back(replyFrom({data + position, step.length}));
        } else {
            typedBytes_ += step.length;
            if (step.kind == KeyStep::Kind::Key && (!lost || step.key.isEsc())) ready_.put(step.key);
        }
        position += step.length;
    }
    pending_.erase(0, position);
}

bool KeyDecoder::pendingMayBeReply() const {
    const auto* data = reinterpret_cast<const std::uint8_t*>(pending_.data());
    if (mayBeUnfinishedReply({data, pending_.size()})) return true;
    // An Esc typed just before the terminal began to answer.
    return pending_.size() > 1 && data[0] == kEsc && mayBeUnfinishedReply({data + 1, pending_.size() - 1});
}

// Bytes read go on from what is held back, however late they are read: a
// program that could not read for a while (a write the terminal was slow to
// take) may find the rest of a key that came in time. A sequence ends only
// when take() looks, finds no more, and the wait is over.
void KeyDecoder::feed(std::span<const std::uint8_t> bytes, std::int64_t now) {
    if (bytes.empty()) return;
    pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    pendingSince_ = now;
    decodePending(false);
    pendingFoundBufferFull_ = ready_.size() == KeyboardBuffer::kCapacity;
}

// A prefix whose wait is over joins the keys waiting at once, not only when
// they have all been taken: an Esc behind 15 keys is then taken fifteenth
// at most.
std::optional<PolledKey> KeyDecoder::take(std::int64_t now) {
    const std::int64_t wait = expectingReplies_ && pendingMayBeReply() ? std::max(kReplyWaitNanos, escapeWaitNanos_) : escapeWaitNanos_;
    if (!pending_.empty() && now - pendingSince_ >= wait) decodePending(true);
    return ready_.take();
}

std::optional<TerminalReply> KeyDecoder::takeReply() {
    if (replies_.empty()) return std::nullopt;
    TerminalReply reply = std::move(replies_.front());
    replies_.pop_front();
    return reply;
}

void KeyDecoder::clear() {
    pending_.clear();
    pendingFoundBufferFull_ = false;
    ready_.clear();
    replies_.clear();
}

}  // namespace leafshow
