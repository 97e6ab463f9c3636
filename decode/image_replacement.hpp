#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "png_reader.hpp"
#include "tim_decoder.hpp"

namespace rastek::decode {

// New bytes for an image, made from an edited file, to be put back where the image came from.
struct Replacement {
    std::vector<std::uint8_t> bytes;    // the new image, exactly as long as the original
    std::vector<std::string> warnings;  // for the user; the put-back goes on
    std::string error;                  // not empty: refused, and why
};

struct PngReplacementOptions {
    std::uint32_t clut = 0;   // the colour table the PNG was drawn with
    bool fitColours = false;  // --fit-colours
};

// An edited TIM file against the original image: same length, mode, rectangles and colour-table
// count, or an error that says which differs.
Replacement replacementFromTim(std::span<const std::uint8_t> original,
                               std::span<const std::uint8_t> edited);

// A PNG file converted against the original image. Every byte that is no pixel (headers, the
// other colour tables, padding, bytes after the rows) stays as it was, and so does every pixel
// whose colour did not change: a PNG written from the image and not edited gives its bytes back.
Replacement replacementFromPng(std::span<const std::uint8_t> original, const std::string& pngPath,
                               const PngReplacementOptions& options);

// ---- The same a piece at a time, for images of any size ----

// Reads `count` bytes of an image from its byte `at` on, wherever the image lies; false when
// they can't be had.
using ImageReader = std::function<bool(std::uint64_t at, std::uint8_t* bytes, std::size_t count)>;

// The bytes of an image's headers that its layout and its shape are read from: its first bytes,
// and the 12 at 8 + the first block's length (the pixel block's header of an image with colour
// tables), as describeTim takes them from the whole image.
struct TimHeaderBytes {
    std::array<std::uint8_t, 32> first{};
    std::size_t firstCount = 0;
    std::array<std::uint8_t, kBlockHeaderBytes> block{};
    std::size_t blockCount = 0;
    std::uint64_t blockStart = 0;
    std::uint64_t size = 0;  // of the whole image

    TimHeaders headers() const;
    // The byte `at` of the image, where it is one of these.
    std::optional<std::uint8_t> byteAt(std::uint64_t at) const;
};

// Nothing when the bytes can't be read.
std::optional<TimHeaderBytes> readTimHeaders(const ImageReader& image, std::uint64_t size);

// The same gathered from an image of `size` bytes whose bytes arrive in order, a piece at a time.
class TimHeaderGatherer {
public:
    explicit TimHeaderGatherer(std::uint64_t size);
    void add(const std::uint8_t* data, std::size_t count);
    const TimHeaderBytes& bytes() const { return bytes_; }

private:
    TimHeaderBytes bytes_;
    std::uint64_t at_ = 0;
};

// An edited TIM of the original's length against the original, by their headers: why it is
// refused, or nothing, with the warnings to give.
std::optional<DecodeReason> refusalOfTim(const TimHeaderBytes& original, const TimHeaderBytes& edited,
                                         std::vector<DecodeReason>& warnings);

// A PNG file converted against an original image read piece by piece: its new bytes are made in
// order, a row at a time, in passes from the first byte. Memory stays at a few rows and the
// PNG's band (kPngBandBytes) whatever the image's size, except with fitColours, which keeps the
// colours of the pixels that the table lacks (4 bytes each, at most kMostColoursToFit of them).
// Every rule is replacementFromPng's, which makes its bytes so.
class PngConversion {
public:
    PngConversion(ImageReader original, std::uint64_t length, std::string pngPath,
                  PngReplacementOptions options, std::size_t bandBytes = kPngBandBytes);
    ~PngConversion();
    PngConversion(const PngConversion&) = delete;
    PngConversion& operator=(const PngConversion&) = delete;

    // Begins a pass at the first byte; false with error().
    bool start();
    // The pass's next `count` bytes; false with error(), which can come at the last row: only
    // then are all of the picture's colours known.
    bool take(std::uint8_t* bytes, std::size_t count);
    // After a pass taken to its end: whether its bytes are the new image. The first pass that
    // fits a colour table makes bytes with the old table; the passes after it have the new one.
    bool isFinal() const;
    // Ends a pass: the PNG file is closed until the next one.
    void finish();

    const std::string& error() const;
    const DecodeReason& why() const;  // the error as a kind with its values
    const std::vector<DecodeReason>& warnings() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

inline constexpr std::uint64_t kMostColoursToFit = 4 * 1024 * 1024;

} // namespace rastek::decode
