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

// An endless, deterministic stream of content like that of CD images and game archives: random
// bytes, zero runs, tables of small little-endian 32-bit numbers (a 16 in them reads 10 00 00 00,
// a candidate that the header test must turn down), 10 00 00 followed by garbage, and real
// images of all four accepted modes.
class MixedContent {
public:
    explicit MixedContent(std::uint32_t seed) : generator_(seed) {}

    Segment next();

private:
    std::uint32_t draw() { return std::uint32_t(generator_()); }
    std::uint32_t below(std::uint32_t limit) { return draw() % limit; }
    std::uint32_t between(std::uint32_t low, std::uint32_t high) { return low + below(high - low + 1); }

    Bytes randomRun();
    Bytes zeroRun();
    Bytes smallNumberTable();
    Bytes falseStarts();
    Segment image();

    std::mt19937 generator_;
};

} // namespace rastek::bench
