#include "unreadable_stretch.hpp"

#include <algorithm>

namespace rastek {

std::uint64_t findReadable(const ReadableAt& readable, std::uint64_t from, std::uint64_t end,
                           std::uint64_t step, std::uint64_t unit)
{
    const auto aligned = [&](std::uint64_t position) { return position - position % unit; };
    std::uint64_t unreadable = from;
    std::uint64_t next = from;
    for (std::uint64_t distance = unit;; distance = distance < step ? distance * 2 : distance + step) {
        next = std::min(aligned(from) + distance, end);
        if (next >= end || readable(next)) break;
        unreadable = next;
    }
    // `unreadable` failed, `next` is readable or the end: halve the stretch between them.
    for (;;) {
        const std::uint64_t middle = aligned(unreadable + (next - unreadable) / 2);
        if (middle <= unreadable || middle >= next) return next;
        if (readable(middle)) next = middle;
        else unreadable = middle;
    }
}

} // namespace rastek
