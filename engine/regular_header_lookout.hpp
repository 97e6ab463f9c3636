#pragma once

#include <cstdint>
#include <span>

#include "sources/data_source.hpp"
#include "extract_flags.hpp"

namespace rastek {

// Looks ahead for positions where the regular test could accept an image. An image of the
// lenient test is taken only where it holds no such position: then every image that the regular
// test finds without the lenient test comes out as it did, and is never swallowed by a lenient
// image that begins before it.
class RegularHeaderLookout {
public:
    // `buffer` holds more than a header.
    explicit RegularHeaderLookout(std::span<std::uint8_t> buffer) : buffer_(buffer) {}

    // A new file: nothing looked at yet.
    void forget();

    // True when a position in [from, to) could begin an image by the regular test (judged by its
    // header bytes; a second length is taken as passing). Within a file, `from` never decreases
    // from one call to the next, so each position is read at most once however many calls
    // cover it.
    bool findsIn(DataSource& data, std::uint64_t from, std::uint64_t to, ExtractFlags flags,
                 std::uint64_t skipBytes);

private:
    // Reads on from clearUntil_ to `to`; stops at the first such position.
    bool lookAhead(DataSource& data, std::uint64_t to, ExtractFlags flags,
                   std::uint64_t skipBytes);

    std::span<std::uint8_t> buffer_;
    // No position in [clearFrom_, clearUntil_) could begin an image; when `found_` is set, the
    // position clearUntil_ could.
    std::uint64_t clearFrom_ = 0;
    std::uint64_t clearUntil_ = 0;
    bool found_ = false;
};

} // namespace rastek
