#pragma once

#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/file_layer.hpp"
#include "undo_file.hpp"

namespace rastek::putback {

// What the source holds in the regions of an undo entry.
enum class RegionsHold {
    Old,    // the old bytes everywhere: the put-back changed nothing yet, or was taken back
    New,    // the new bytes everywhere
    Mixed,  // each byte the old or the new one: writing was cut short
    Other,  // somewhere a byte that is neither: something else changed the source
};

struct RegionsCheck {
    RegionsHold holds = RegionsHold::Old;
    std::uint64_t firstOther = 0;  // the offset of the first region with another byte
};

// Compares the source open as `fd` with the entry's regions; nothing with errno when either
// file can't be read.
std::optional<RegionsCheck> checkRegions(FileLayer& files, int fd, UndoFile& undo, const UndoEntry& entry);

// Writes the old (or the new) bytes of the entry's first `count` regions (all by default) where
// the source does not hold them yet, then makes the source durable. False with errno.
bool restoreRegions(FileLayer& files, int fd, UndoFile& undo, const UndoEntry& entry, bool newBytes,
                    std::size_t count = SIZE_MAX);

// The local time of an entry, for messages: "2026-01-02 03:04:05".
std::string entryTime(const UndoEntry& entry);

} // namespace rastek::putback
