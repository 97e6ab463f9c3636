#pragma once

// The header and length rules applied directly to a whole file in memory, as plainly as they
// can be written. The engine tests and the fuzzer compare the engine's block-wise search with it.

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/extract_flags.hpp"
#include "engine/lenient_header.hpp"

namespace rastek::test {

using Bytes = std::vector<std::uint8_t>;
// Offset and length of each image found.
using ImageSpans = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The length of the image that begins at `a` by the regular test, or 0.
std::uint64_t referenceImageAt(const Bytes& f, std::uint64_t a, ExtractFlags flags,
                               std::uint64_t skipBytes);

// The length of the image that begins at `a` by the lenient test, or 0.
std::uint64_t referenceLenientImageAt(const Bytes& f, std::uint64_t a, ExtractFlags flags,
                                      std::uint64_t skipBytes);

// The length of the image without a colour table (flag word 0 or 1) that begins at `a`, or 0;
// with `lenient` its length field may hold up to 3 bytes of padding.
std::uint64_t referenceClutlessImageAt(const Bytes& f, std::uint64_t a, ExtractFlags flags,
                                       std::uint64_t skipBytes, bool lenient);

// Every image of the file, in file order, never one inside another. With the lenient test, an
// image of the lenient test is taken where it is longer than the regular test's (or that finds
// none) and no position after it, up to its end, could begin an image by the regular test,
// counted from where the search would go on without it. With `clutless`, an image without a
// colour table is taken where no other is and no position after it, up to its end, could begin
// an image by the regular test.
ImageSpans referenceSearch(const Bytes& f, ExtractFlags flags, std::uint64_t skipBytes,
                           Recognition recognition = Recognition::Regular, bool clutless = false);

} // namespace rastek::test
