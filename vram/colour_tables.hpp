#pragma once

// The colour tables that an image whose table the game uploads apart can be shown with: those of
// the other images of the same directory or searched file. A table is a run of 16-bit colours in
// one row of video memory: a table of an image's colour table block, or a row of a 16-bit image
// kept as a table (16 or 256 units wide, at most 16 rows). An image of 4-bit pixels takes the
// first 16 colours of a run, one of 8-bit pixels the first 256.
//
// The tables at the image's expected place come first: those that images with tables of their
// own and the same depth use in the same texture page (64 units by 256 rows of video memory) as
// the image's first pixel, then every other, each group nearest first (the distance in video
// memory from the table's first colour to the image's rectangle).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/clutless_header.hpp"
#include "image_places.hpp"

namespace rastek::vram {

struct ColourTable {
    std::uint32_t image = 0;    // the place that holds it
    std::uint32_t row = 0;      // its number there: a table of its block, a row of a 16-bit image
    std::uint16_t x = 0;        // its first colour's place in video memory
    std::uint16_t y = 0;
    std::uint32_t colours = 0;  // colours from there to the end of its row in the block
    std::uint64_t offset = 0;   // of its first colour in the image's bytes
    bool operator==(const ColourTable&) const = default;
};

// The most tables a shelf lists; more are left out.
inline constexpr std::size_t kMostTables = 65536;

// The tables of one image: every table of its colour table block, and with `directRows` the rows
// of a 16-bit image (all of them; the shelf lists only those of images kept as tables).
std::vector<ColourTable> tablesOf(std::uint32_t image, const decode::TimLayout& layout, bool directRows);

// How many colours an image whose table lies apart needs from a table: 16 or 256; 0 for any other.
std::uint32_t coloursNeeded(const decode::TimLayout& layout);
// Whether the image's table lies apart: it has none of its own and its pixels are indices.
inline bool tableLiesApart(const decode::TimLayout& layout)
{
    return coloursNeeded(layout) != 0;
}

// The texture page (64 units by 256 rows) that holds a place in video memory: its number.
std::uint32_t texturePageOf(std::uint32_t x, std::uint32_t y);

class TableShelf {
public:
    explicit TableShelf(std::shared_ptr<const ImagePlaces> places);

    // The tables that can show `image` (as many colours as it needs), those at its expected place
    // first; `atExpectedPlace` is how many of them lie there.
    std::vector<ColourTable> proposalsFor(const decode::TimLayout& image, std::size_t* atExpectedPlace = nullptr) const;
    // "NAME : 3" with its place in video memory: "NAME : 3 (960, 480)".
    std::string nameOf(const ColourTable& table) const;
    // The first `count` colours of the table, read from its image; nothing, with the reason in
    // `error`, when they can't be read.
    std::optional<std::vector<decode::Rgba>> colours(const ColourTable& table, std::uint32_t count,
                                                     decode::DecodeReason& error) const;

    const ImagePlaces& places() const { return *places_; }
    std::size_t tableCount() const { return tables_.size(); }
    std::uint64_t leftOut() const { return leftOut_; }

private:
    std::shared_ptr<const ImagePlaces> places_;
    std::vector<ColourTable> tables_;
    std::uint64_t leftOut_ = 0;
};

// Table `row` of the TIM file at `path` (a table of its colour table block, or a row of a 16-bit
// image): the colours from its first to the end of its row, at most 256; or nothing, with the
// reason in `error`.
std::optional<std::vector<decode::Rgba>> tableOfFile(const std::string& path, std::uint32_t row,
                                                     decode::DecodeReason& error);

// The first `count` colours of `table` from the bytes of the image that holds it.
std::optional<std::vector<decode::Rgba>> tableColoursIn(const std::vector<std::uint8_t>& bytes,
                                                        const ColourTable& table, std::uint32_t count);

} // namespace rastek::vram
