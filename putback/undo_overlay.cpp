#include "undo_overlay.hpp"

#include <algorithm>
#include <cerrno>

namespace rastek::putback {

ssize_t UndoOverlay::readAt(int fd, void* buffer, std::size_t count, std::uint64_t offset)
{
    const ssize_t got = files_.readAt(fd, buffer, count, offset);
    if (got <= 0 || fd != sourceFd_ || !undo_.isOpen() || undo_.entries().empty()) return got;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    const auto& entries = undo_.entries();
    bool read = true;
    if (shows_ == Shows::NewOfLast) {
        read = overlay(entries.back(), bytes, offset, std::size_t(got));
    } else {
        for (auto entry = entries.rbegin(); entry != entries.rend() && read; ++entry)
            read = overlay(*entry, bytes, offset, std::size_t(got));
    }
    if (read) return got;
    errno = EIO;
    return -1;
}

// Puts the entry's bytes of every region that meets [offset, offset + count) into the buffer.
bool UndoOverlay::overlay(const UndoEntry& entry, std::uint8_t* buffer, std::uint64_t offset,
                          std::size_t count)
{
    const std::uint64_t end = offset + count;
    const auto& regions = entry.regions;
    // Regions are in rising order and apart: the first that ends after `offset`.
    auto region = std::partition_point(regions.begin(), regions.end(), [&](const UndoRegion& r) {
        return r.offset + r.length <= offset;
    });
    for (; region != regions.end() && region->offset < end; ++region) {
        const std::uint64_t from = std::max(offset, region->offset);
        const std::uint64_t to = std::min(end, region->offset + region->length);
        const auto within = std::uint32_t(from - region->offset);
        // The new bytes follow the old ones in the undo file.
        const std::uint32_t skip = shows_ == Shows::NewOfLast ? region->length : 0;
        if (!undo_.readPart(*region, within + skip, std::uint32_t(to - from), buffer + (from - offset)))
            return false;
    }
    return true;
}

} // namespace rastek::putback
