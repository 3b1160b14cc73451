/*
 * Plays the machine without a screen or keyboard. presentFrame hands the screen memory and elapsed
 * ticks to the sinks in the order added. pollKey turns what next() returns into a key, no key, end
 * of input or a stop, using the kept readError_ to tell a failed read from a plain end.
 */
#include "platform/headless/headless.h"

#include <cerrno>

namespace leafshow {

HeadlessKeys HeadlessKeys::fromBytes(std::string bytes) {
    HeadlessKeys keys;
    keys.kind_ = Kind::Bytes;
    keys.bytes_ = std::move(bytes);
    return keys;
}

HeadlessKeys HeadlessKeys::fromFile(std::FILE* file) {
    HeadlessKeys keys;
    keys.kind_ = Kind::File;
    keys.file_ = file;
    return keys;
}

int HeadlessKeys::next() {
    switch (kind_) {
    case Kind::None: return kEnd;
    // The cast keeps byte 0xFF at 255; as a negative char it could pass for kEnd.
    case Kind::Bytes: return position_ < bytes_.size() ? static_cast<unsigned char>(bytes_[position_++]) : kEnd;
    case Kind::File: {
        if (readError_ != 0) return kEnd;
        const int c = std::fgetc(file_);
        if (c != EOF) return c;
        if (!std::ferror(file_)) return kEnd;
        const int error = errno;
        // The stream's error flag is sticky: left set after EINTR, it would make a later plain end
        // look like a failure.
        std::clearerr(file_);
        if (error == EINTR) return kInterrupted;
        readError_ = error != 0 ? error : EIO;
        return kEnd;
    }
    }
    return kEnd;
}

std::optional<Fault> HeadlessPlatform::openTextScreen() {
    screen_.clear();
    return std::nullopt;
}

void HeadlessPlatform::presentFrame() {
    for (FrameSink* sink : sinks_) sink->frameShown(screen_.memory(), clock_.elapsed());
}

PolledKey HeadlessPlatform::pollKey() {
    if (!keys_.present()) return PolledKey::none();
    const int c = keys_.next();
    // kInterrupted is -2, so it must be caught before the c < 0 test.
    if (c == HeadlessKeys::kInterrupted) return PolledKey::none();
    if (c < 0) return keys_.readError() != 0 ? PolledKey::stop(1) : PolledKey::inputEnded();
    return PolledKey::character(static_cast<std::uint8_t>(c));
}

// Keys typed before the report are gone with it; the next byte of the input
// (if there is one) is the key that returns to the system.
std::optional<int> HeadlessPlatform::awaitKeyAfterFault() {
    (void)keys_.next();
    return std::nullopt;
}

}  // namespace leafshow
