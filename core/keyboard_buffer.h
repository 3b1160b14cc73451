// The PC's keyboard buffer: keystrokes wait in it until the program takes
// them, one per key poll. It holds at most 15; a key typed while it is full
// is lost, except Esc, which takes the place of the newest key waiting. A
// real keyboard (the terminal's, the window's, the page's) fills it as keys
// come, so holding a key down or typing ahead never makes Esc wait behind
// more than 14 keys, and Esc is never lost; redirected input and key files
// are no keyboard and wait for nothing.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "core/machine.h"

namespace leafshow {

class KeyboardBuffer {
public:
    static constexpr std::size_t kCapacity = 15;

    // Adds a key after those waiting. When full, the key is lost (false),
    // unless it is Esc: the user's one way to end the show must not depend
    // on what was typed ahead, so it replaces the newest key waiting.
    bool put(const PolledKey& key) {
        if (count_ == kCapacity) {
            if (!key.isEsc()) return false;
            keys_[(first_ + count_ - 1) % kCapacity] = key;
            return true;
        }
        keys_[(first_ + count_) % kCapacity] = key;
        ++count_;
        return true;
    }
    // The key that has waited longest, if any.
    std::optional<PolledKey> take() {
        if (count_ == 0) return std::nullopt;
        const PolledKey key = keys_[first_];
        first_ = (first_ + 1) % kCapacity;
        --count_;
        return key;
    }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    void clear() { first_ = count_ = 0; }

private:
    std::array<PolledKey, kCapacity> keys_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};

}  // namespace leafshow
