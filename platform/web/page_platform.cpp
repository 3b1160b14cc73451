#include "platform/web/page_platform.h"

namespace leafshow {

PagePlatform::PagePlatform(MillisSource now, double secondsOfDay) : now_(now), clock_(now(), secondsOfDay) {}

std::optional<Fault> PagePlatform::openTextScreen() {
    screen_.clear();
    open_ = true;
    return std::nullopt;
}

PolledKey PagePlatform::pollKey() {
    if (keys_.empty()) return PolledKey::none();
    const PolledKey key = keys_.front();
    keys_.pop_front();
    tookEsc_ = key.isEsc();
    return key;
}

bool PagePlatform::typeKey(const PolledKey& key) {
    if (keys_.size() >= kKeyBufferSize) return false;
    keys_.push_back(key);
    return true;
}

}  // namespace leafshow
