// GIF's LZW compression for pixels that may each be written as either of two
// colour indexes: in an animation a pixel unchanged since the last frame shows
// the same through the transparent index or as its own colour. Every choice
// the encoder makes (which index, where a code ends) decodes to the same
// picture; it makes them so that its codes cover as many pixels as they can.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace leafshow {

// Indexes are 0..15, written with a minimum code size of 4.
inline constexpr int kGifLzwMinimumCodeSize = 4;
// In GifLzwPixels::alternative: the pixel has only its preferred index.
inline constexpr std::int8_t kGifLzwNoAlternative = -1;

// The pixels of one image, in the order the image stores them: rows of
// rowWidth pixels whose first one is at x = left in the picture.
struct GifLzwPixels {
    const std::uint8_t* preferred = nullptr;
    const std::int8_t* alternative = nullptr;
    std::size_t count = 0;
    int rowWidth = 1;
    int left = 0;
    // Across the picture pixels come in runs of this many (a picture drawn
    // at scale K repeats each pixel K times): where codes should end is
    // measured in these runs.
    int pixelGroup = 1;
};

// The code tables and the search's stack, kept between images (about 250 KB).
class GifLzwEncoder {
public:
    GifLzwEncoder();

    // Appends the image's LZW data (a clear code, the codes, the end code;
    // not yet cut into sub-blocks) to out.
    void encode(const GifLzwPixels& pixels, std::vector<std::uint8_t>& out);

private:
    struct Match {
        int node = -1;
        int length = 0;
    };

    void reset();
    void add(int prefix, int index);
    void put(int code);
    void search(int first, int second, std::size_t position);
    Match longestAt(std::size_t position, int longerThan);
    Match growingMatch(std::size_t position, int previous);
    Match shortenForNext(std::size_t position, Match& match, int candidates, int bonus);
    bool endsRun(std::size_t position) const;

    // The codes' strings as a tree: a string's code is the child of its
    // prefix's code under its last index; 0 is no child (no string has
    // code 0 but the one-index string of index 0, which is nobody's child).
    std::vector<std::uint16_t> children_;  // code * 16 + index
    std::vector<std::uint16_t> parent_;
    // How much longer the longest string below each code is.
    std::vector<std::uint16_t> height_;
    int nextCode_ = 0;
    int codeBits_ = 0;

    GifLzwPixels pixels_;
    std::vector<std::uint8_t>* out_ = nullptr;
    std::uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;

    struct Visit {
        int node;
        std::size_t position;
        int length;
    };
    std::vector<Visit> stack_;
    int bestLength_ = 0;
    int bestNode_ = -1;
};

}  // namespace leafshow
