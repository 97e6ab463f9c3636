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

// Fits colour table `table` to a picture read a row at a time, whose pixels that have an index
// use the entries `used`, and whose pixels that lack one (the table has not their colour) are
// `lacking`, their RGBA in the picture's order. A pixel that has an index keeps it, and the
// entries such pixels use keep their colours, so what the user did not change stays as it was.
// The entries that no pixel uses take new colours fitted by libimagequant to the pixels lacking
// one, entries that repeat another's colour first; `nearestPixels` counts those whose colour the
// fitted table still lacks. fittedEntry gives such a pixel the entry that draws its colour, or
// the nearest one when the table had no room left (`fitted` looks up `table`).
TableFit fitTableTo(std::span<const std::uint16_t> table, const std::vector<bool>& used,
                    std::span<const std::uint8_t> lacking);
class TableLookup;
int fittedEntry(const TableLookup& fitted, std::span<const std::uint16_t> table, const Rgba& pixel);

} // namespace rastek::decode
