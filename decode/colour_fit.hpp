#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "decode_reason.hpp"
#include "tim_decoder.hpp"

namespace rastek::decode {

struct TableFit {
    std::vector<std::uint16_t> table;  // the fitted table
    std::uint32_t changedEntries = 0;  // entries that took a new colour
    std::uint64_t nearestPixels = 0;   // pixels that took the nearest colour, not their own
    DecodeReason why;                  // not empty: no fit, and why
};

// Fits colour table `table` to a picture whose pixels (width x height, RGBA) have an index in
// `indices`, or -1 where the table lacks their colour. A pixel that has an index keeps it, and
// the entries such pixels use keep their colours, so what the user did not change stays as it
// was. The entries that no pixel uses take new colours fitted by libimagequant to the picture,
// entries that repeat another's colour first; then every pixel without an index gets the entry
// that draws its colour, or the nearest one when the table has no room left.
TableFit fitTable(std::span<const std::uint16_t> table, std::span<std::int16_t> indices,
                  std::span<const std::uint8_t> rgba);

// The same in parts, for a picture read a row at a time: the entries that pixels with an index
// use, for `indices` of any stretch of the picture; the fitted table for the pixels that lack
// an index (their RGBA in the picture's order), its `nearestPixels` those of them whose colour
// it lacks too; and the entry that such a pixel then takes (`fitted` looks up `table`).
std::vector<bool> usedEntries(std::size_t tableSize, std::span<const std::int16_t> indices);
TableFit fitTableTo(std::span<const std::uint16_t> table, const std::vector<bool>& used,
                    std::span<const std::uint8_t> lacking);
class TableLookup;
int fittedEntry(const TableLookup& fitted, std::span<const std::uint16_t> table, const Rgba& pixel);

} // namespace rastek::decode
