/*
 * Reduces an image to a thumbnail that fits a square by picking source pixels, without blending
 * neighbours. readThumbnail first asks whyNotShown whether the file can be shown, then fetches the
 * palette, gets its size from fittedSize and reads just the rows it samples. Images of up to 8
 * bits a pixel stay as indices with their palette; deeper ones become RGBA.
 */
#include "thumbnail.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <tuple>

#include "tim_encoder.hpp"
#include "tim_file.hpp"

namespace rastek::decode {
namespace {

// The source pixel nearest to the centre of pixel `at` of `count` sampled from `total`.
std::uint32_t sampled(std::uint32_t at, std::uint32_t count, std::uint32_t total)
{
    // Stays below `total` while `at` is below `count`, which must not be 0. Two samples from 10
    // pixels: 10 / 4 gives 2, 30 / 4 gives 7.
    return std::uint32_t((2 * std::uint64_t(at) + 1) * total / (2 * std::uint64_t(count)));
}

} // namespace

std::pair<std::uint32_t, std::uint32_t> fittedSize(std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t square)
{
    // A picture that already fits keeps its size; nothing is enlarged.
    if (width <= square && height <= square) return {width, height};
    const double scale = std::min(double(square) / width, double(square) / height);
    // The lower bound keeps very long pictures visible: 4000 x 10 in a square of 128 scales to 128
    // x 0.32, which rounds to 0 and becomes 1.
    return {std::clamp(std::uint32_t(std::lround(width * scale)), 1u, square),
            std::clamp(std::uint32_t(std::lround(height * scale)), 1u, square)};
}

NotShown whyNotShown(const TimFile& file)
{
    using Kind = NotShown::Kind;
    if (file.openError()) return {Kind::CannotOpen, file.openError()};
    const LayoutResult& described = file.layout();
    if (!described.layout) return {Kind::NoImage, 0, described.why};
    const TimLayout& layout = *described.layout;
    // Multiplied in 64 bits, as 70000 x 70000 would wrap in 32.
    if (std::uint64_t(layout.width) * layout.height > kMostShownPixels)
        return {Kind::TooLarge, 0, {}, layout.width, layout.height};
    return {};
}

ThumbnailResult readThumbnail(TimFile& file, std::uint32_t square)
{
    // Asks for the error when called, so it reports the read that has just failed.
    const auto cannotRead = [&file] {
        return ThumbnailResult{std::nullopt, {NotShown::Kind::CannotRead, file.readError()}};
    };
    if (NotShown why = whyNotShown(file)) return {std::nullopt, std::move(why)};
    const TimLayout& layout = *file.layout().layout;
    std::optional<std::vector<Rgba>> palette = file.tableColours(0);
    if (!palette) return cannotRead();
    *palette = fittedPalette(layout, std::move(*palette));  // every index draws a colour

    Thumbnail thumbnail;
    std::tie(thumbnail.width, thumbnail.height) = fittedSize(layout.width, layout.height, square);
    thumbnail.reduced = thumbnail.width != layout.width || thumbnail.height != layout.height;
    const bool indexed = layout.bitsPerPixel <= 8;
    const std::size_t pixelBytes = indexed ? 1 : 4;
    std::vector<std::uint8_t> decoded;  // one source row as RGBA
    try {
        thumbnail.pixels.resize(std::size_t(thumbnail.width) * thumbnail.height * pixelBytes);
        if (!indexed) decoded.resize(std::size_t(layout.width) * 4);
    } catch (const std::bad_alloc&) {
        return {std::nullopt, {NotShown::Kind::CannotRead, ENOMEM}};
    }
    const RowDecoder decoder(layout, *palette);
    std::vector<std::uint32_t> columns(thumbnail.width);
    // The sampled columns are the same for each row, so they are worked out once.
    for (std::uint32_t x = 0; x < thumbnail.width; ++x) columns[x] = sampled(x, thumbnail.width, layout.width);
    std::uint8_t* out = thumbnail.pixels.data();
    for (std::uint32_t y = 0; y < thumbnail.height; ++y) {
        const std::uint8_t* row = file.row(sampled(y, thumbnail.height, layout.height));
        if (!row) return cannotRead();
        if (indexed) {
            for (const std::uint32_t x : columns) *out++ = indexInRow(row, layout.bitsPerPixel, x);
            continue;
        }
        // The whole row is decoded, then just the sampled pixels are copied out.
        decoder.decode(row, decoded.data());
        for (const std::uint32_t x : columns) {
            std::memcpy(out, decoded.data() + 4 * std::size_t(x), 4);
            out += 4;
        }
    }
    if (indexed) thumbnail.palette = std::move(*palette);
    return {std::move(thumbnail), {}};
}

} // namespace rastek::decode
