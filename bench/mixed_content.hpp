#pragma once

#include <cstdint>
#include <optional>
#include <random>

#include "tools/timgen/tim_builder.hpp"

namespace rastek::bench {

using timgen::Bytes;

// One piece of generated content; `imageMode` is set when the piece is a whole TIM image.
struct Segment {
    Bytes bytes;
    std::optional<std::uint8_t> imageMode;
};

// What a stream holds.
enum class ContentKind {
    // Like CD images and game archives: random bytes, zero runs, tables of small little-endian
    // 32-bit numbers (a 16 in them reads 10 00 00 00, a candidate that the header test must turn
    // down), 10 00 00 followed by garbage, and real images of all four accepted modes.
    Mixed,
    // Random bytes alone.
    Random,
    // What the lenient test could take for a header: tables of small little-endian 16-bit
    // numbers, and 10 00 00 with a mode in byte 4's low bits (any bits above) followed by garbage.
    LookAlikes,
    // What the test of images without a colour table could take for a header: 10 00 00 00, a
    // flag word 0 or 1, then garbage, tables of small 16-bit or 32-bit numbers, a length of 12
    // (an empty rectangle), or a length that fits a rectangle of random 16-bit fields.
    ClutlessLookAlikes,
};

// An endless, deterministic stream of content of one kind.
class MixedContent {
public:
    explicit MixedContent(std::uint32_t seed, ContentKind kind = ContentKind::Mixed)
        : generator_(seed), kind_(kind)
    {
    }

    Segment next();

private:
    Segment nextMixed();
    Segment nextLookAlike();
    Segment nextClutlessLookAlike();
    std::uint32_t draw() { return std::uint32_t(generator_()); }
    std::uint32_t below(std::uint32_t limit) { return draw() % limit; }
    std::uint32_t between(std::uint32_t low, std::uint32_t high) { return low + below(high - low + 1); }

    Bytes randomRun();
    Bytes zeroRun();
    Bytes smallNumberTable();
    Bytes smallNumberTable16();
    Bytes falseStarts(bool lenientModes = false);
    Segment image();

    std::mt19937 generator_;
    ContentKind kind_;
};

} // namespace rastek::bench
