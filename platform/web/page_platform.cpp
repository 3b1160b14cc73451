/*
 * Hands the player typed keys from a buffer and opens the screen by clearing it.
 */
#include "platform/web/page_platform.h"

namespace leafshow {

PagePlatform::PagePlatform(MillisSource now, double secondsOfDay) : now_(now), clock_(now(), secondsOfDay) {}

std::optional<Fault> PagePlatform::openTextScreen() {
    screen_.clear();
    open_ = true;
    return std::nullopt;
}

PolledKey PagePlatform::pollKey() {
    const std::optional<PolledKey> key = keys_.take();
    if (!key) return PolledKey::none();
    // Written only when a key is taken, so polls of an empty buffer keep it.
    tookEsc_ = key->isEsc();
    return *key;
}

bool PagePlatform::typeKey(const PolledKey& key) { return keys_.put(key); }

}  // namespace leafshow
