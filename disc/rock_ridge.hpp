#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace rastek::disc {

// What the Rock Ridge entries of one directory record say (the System Use Sharing Protocol's
// entries in the record's system use field, and in the continuation areas it points to).
struct RockRidgeRecord {
    std::optional<std::string> name;         // NM: the file's POSIX name
    bool nameTooLong = false;                // NM longer than the longest name read: none given
    std::optional<std::uint32_t> childLink;  // CL: a directory moved elsewhere, whose place is here
    bool relocated = false;                  // RE: a moved directory, listed where its CL lies
};

// Reads the 2,048 bytes of a disc sector; false when the disc does not hold it.
using ReadSector = std::function<bool(std::uint32_t lsn, std::uint8_t* data)>;

// Whether the root directory's first record (".") begins its system use field with an SP entry,
// which says that the disc's records hold such entries, and after how many bytes of each field.
std::optional<std::uint8_t> suspEntriesStart(std::span<const std::uint8_t> rootSystemUse);

// The Rock Ridge entries of a record whose system use field is `systemUse` (already past the
// bytes to skip), with a name of at most `maxName` bytes. Continuation areas are read through
// `readSector`, at most kMaxContinuationAreas of them; `continuationBytes` grows by their size.
RockRidgeRecord readRockRidge(std::span<const std::uint8_t> systemUse, std::size_t maxName,
                              const ReadSector& readSector, std::uint64_t& continuationBytes);

inline constexpr int kMaxContinuationAreas = 16;

} // namespace rastek::disc
