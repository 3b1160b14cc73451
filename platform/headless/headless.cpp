#include "platform/headless/headless.h"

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
    case Kind::None: return -1;
    case Kind::Bytes: return position_ < bytes_.size() ? static_cast<unsigned char>(bytes_[position_++]) : -1;
    case Kind::File: {
        const int c = std::fgetc(file_);
        return c == EOF ? -1 : c;
    }
    }
    return -1;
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
    return c < 0 ? PolledKey::inputEnded() : PolledKey::character(static_cast<std::uint8_t>(c));
}

// Keys typed before the report are gone with it; the next byte of the input
// (if there is one) is the key that returns to the system.
std::optional<int> HeadlessPlatform::awaitKeyAfterFault() {
    (void)keys_.next();
    return std::nullopt;
}

}  // namespace leafshow
