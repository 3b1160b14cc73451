/*
 * Recognises gzip data and unpacks it in memory through zlib, chunk by chunk into a growing
 * vector, with a scoped owner that frees the inflate state on every return path.
 */
#include "render/inflate.h"

#include <zlib.h>

namespace leafshow {

bool looksGzipped(std::span<const std::uint8_t> bytes) { return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B; }

namespace {

// Owns a zlib inflate state set up for gzip members.
class GzipInflater {
public:
    // Adding 16 to the window bits makes zlib accept only gzip headers and check each member's CRC
    // and length.
    GzipInflater() { ok_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK; }
    ~GzipInflater() {
        if (ok_) inflateEnd(&stream_);
    }
    // A copy would end the same zlib state twice.
    GzipInflater(const GzipInflater&) = delete;
    GzipInflater& operator=(const GzipInflater&) = delete;

    bool ok() const { return ok_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

}  // namespace

std::variant<std::vector<std::uint8_t>, std::string> gunzip(std::span<const std::uint8_t> bytes, std::size_t maxBytes) {
    GzipInflater inflater;
    if (!inflater.ok()) return std::string("cannot start decompressing");
    z_stream& z = inflater.stream();
    // zlib takes a non-const pointer but only reads the input.
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[16384];
    for (;;) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        const int status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_BUF_ERROR) return std::string("gzip data ends too soon");
        if (status != Z_OK && status != Z_STREAM_END) return std::string("corrupt gzip data");
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        // Checked after each chunk, so out passes the limit by at most 16384 bytes; exactly
        // maxBytes is accepted.
        if (out.size() > maxBytes) return "uncompressed data larger than " + std::to_string(maxBytes) + " bytes";
        if (status == Z_STREAM_END) {
            if (z.avail_in == 0) return out;
            // Input left over must be another member: its output is appended, and maxBytes bounds
            // the sum.
            if (inflateReset(&z) != Z_OK) return std::string("corrupt gzip data");
        } else if (z.avail_in == 0 && z.avail_out != 0) {
            // A full chunk may leave output pending inside zlib, so only spare room proves the
            // input ran out.
            return std::string("gzip data ends too soon");
        }
    }
}

}  // namespace leafshow
