#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "decode_reason.hpp"
#include "tim_decoder.hpp"

namespace rastek::decode {

class TimFile;

// The most pixels a window draws of one image: as many as the video memory's 1 MiB holds at
// 4 bits a pixel (4096 x 512), 8 MiB as a picture. A real image is never larger.
inline constexpr std::uint64_t kMostShownPixels = 4096 * 512;

// Why a window draws no picture of an image, as a kind with the values it names, for a window
// to word as it words the preview's reasons.
struct NotShown {
    enum class Kind { Shown, CannotOpen, NoImage, TooLarge, CannotRead };
    Kind kind = Kind::Shown;
    int error = 0;            // CannotOpen, CannotRead: the errno (0: the file ends before its last row)
    DecodeReason why = {};    // NoImage: what its headers say
    std::uint32_t width = 0;  // TooLarge: its size in pixels
    std::uint32_t height = 0;

    explicit operator bool() const { return kind != Kind::Shown; }
};

// A small picture of an image that fits into a square: the image's own pixels when it fits
// (a window enlarges it by whole steps), otherwise every pixel taken from the image's pixel
// nearest to its centre, so that pixels stay sharp whatever the size.
struct Thumbnail {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool reduced = false;          // sampled down to fit the square
    std::vector<Rgba> palette;     // 4- and 8-bit images: the colours of table 0; empty: RGBA
    std::vector<std::uint8_t> pixels;  // width x height palette indices, or x 4 bytes RGBA
};

struct ThumbnailResult {
    std::optional<Thumbnail> thumbnail;
    NotShown notShown;  // why there is none
};

// The size a picture of `width` x `height` pixels takes when reduced to fit into a square of
// `square` pixels (at least one pixel each way); its own size when it fits.
std::pair<std::uint32_t, std::uint32_t> fittedSize(std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t square);

// Why the image of an opened TIM file can't be drawn, from its headers alone: the file can't be
// read, holds no whole image, or one larger than kMostShownPixels.
NotShown whyNotShown(const TimFile& file);

// The thumbnail of an opened TIM file (its headers read), drawn with colour table 0. Only the
// rows it samples are read, so an image of any size costs a few hundred KiB.
ThumbnailResult readThumbnail(TimFile& file, std::uint32_t square);

} // namespace rastek::decode
