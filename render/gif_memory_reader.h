// For the GIF tests: giflib decoding a GIF held in memory, an independent
// decoder of what the writer wrote.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace leafshow {

// The bytes giflib reads, from the first on.
struct GifMemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    // Opens a decoder on the bytes; null (and error set) when giflib cannot.
    GifFileType* open(int* error) { return DGifOpen(this, read, error); }

private:
    static int read(GifFileType* gif, GifByteType* out, int length) {
        auto* reader = static_cast<GifMemoryReader*>(gif->UserData);
        const std::size_t count = std::min(static_cast<std::size_t>(length), reader->size - reader->at);
        std::memcpy(out, reader->data + reader->at, count);
        reader->at += count;
        return static_cast<int>(count);
    }
};

}  // namespace leafshow
