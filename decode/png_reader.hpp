#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode_reason.hpp"
#include "tim_decoder.hpp"

namespace rastek::decode {

// A PNG file's picture, whatever kind the file is: its pixels as 8-bit red, green, blue, alpha
// (16-bit channels rounded, grey spread over the three colours, tRNS as alpha, interlacing
// undone) and, for a palette file, its indices and palette as well.
struct PngPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;     // width x height x 4 bytes, row by row
    std::vector<std::uint8_t> indices;  // a palette file's: width x height, one byte a pixel
    std::vector<Rgba> palette;          // a palette file's colours, with their tRNS alpha
};

struct PngReadResult {
    std::optional<PngPicture> picture;
    std::string error;  // why there is none: "not a PNG file", "damaged PNG: ...", ...
    DecodeReason why;   // the same as a kind with its values
};

// Reads a PNG picture that must be `width` x `height` pixels. A file of another size is refused
// from its header, before anything else is read, and libpng is held to that size too: what
// is kept is never more than the picture (with its indices), whatever the file claims.
// Gamma and colour-profile chunks are ignored: the values are taken as the file holds them.
PngReadResult readPngFile(const std::string& path, std::uint32_t width, std::uint32_t height);
PngReadResult readPngBytes(std::span<const std::uint8_t> bytes, std::uint32_t width,
                           std::uint32_t height);

// The most bytes of rows an interlaced picture's reading holds at once.
inline constexpr std::size_t kPngBandBytes = 4 * 1024 * 1024;

// The rows of a PNG picture of `width` x `height` pixels, top to bottom, as readPngFile reads
// them (the same kinds, the same refusals), holding only a few of them at a time whatever the
// picture's size. An interlaced picture is read a band of rows at a time, each band from the
// file's start (its passes spread every row over the whole file). Compressed data past the last
// row is never inflated.
class PngRows {
public:
    PngRows(const std::string& path, std::uint32_t width, std::uint32_t height,
            std::size_t bandBytes = kPngBandBytes);
    PngRows(std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint32_t height,
            std::size_t bandBytes = kPngBandBytes);
    ~PngRows();
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

    // Why the rows can't be had: the file is no PNG of the size (known at once, from its
    // headers), or a row could not be read. Empty while all is well.
    const std::string& error() const;
    const DecodeReason& why() const;
    // A palette file's colours (with their tRNS alpha); empty for any other kind.
    const std::vector<Rgba>& palette() const;

    // The next row: `rgba` width x 4 bytes, and for a palette file `indices` width bytes (nullptr
    // otherwise); valid until the next call. False with error() when it can't be had.
    bool next(const std::uint8_t*& rgba, const std::uint8_t*& indices);

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace rastek::decode
