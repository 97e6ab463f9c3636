#pragma once

#include <cstdint>
#include <functional>

namespace rastek {

// A stretch of an input file that gave read errors and was passed over: where it lies in the
// file, how long it is and what the system said.
struct UnreadableStretch {
    std::uint64_t fileOffset = 0;
    std::uint64_t fileBytes = 0;
    int error = 0;
};

// Whether the unit at a position can be read.
using ReadableAt = std::function<bool(std::uint64_t position)>;

// The first readable position after the unreadable one `from`, `end` when none before it is. A
// failing drive may take seconds for each read that fails, so as few are asked as will do: at
// twice the distance each time (a unit, two, four, ...) up to `step`, then a step at a time,
// until one is readable; then the last distance is halved down to `unit`, to find where
// readable data resumes within it. So a stretch costs about twice the logarithm of its length
// in units, and one read for each step it covers; a lone bad unit costs one read. Positions are
// multiples of `unit` (a disk's or a disc's sector) beyond `from`; a stretch of several
// unreadable units that holds readable ones may be passed over as one.
std::uint64_t findReadable(const ReadableAt& readable, std::uint64_t from, std::uint64_t end,
                           std::uint64_t step, std::uint64_t unit);

} // namespace rastek
