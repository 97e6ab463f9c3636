#pragma once

// Containers spoiled on purpose, for the readers' tests and for the whole program's: a header of
// another version, kind or hunk size, a map or index pointing outside the file, forward or into
// a parent, blocks that overlap, record counts near 2^32, files cut short, checks that fail
// everywhere. Each comes with what a reader says of it.

#include <cstdint>
#include <string>
#include <vector>

#include "sources/chd_map.hpp"
#include "tests/support/test_disc.hpp"

namespace rastek::test {

struct HostileContainer {
    std::string name;
    Bytes file;
    // A part of the reason the reader refuses it; empty for one that is read with every sector
    // of its damaged blocks named.
    std::string refusal;
};

// A CHD that chdman made, taken apart: its map, and the CHD with a map of one's own writing.
class ChdParts {
public:
    explicit ChdParts(Bytes chd) : chd_(std::move(chd)) {}

    const Bytes& chd() const { return chd_; }
    std::uint64_t mapOffset() const;
    std::uint32_t hunkBytes() const;
    std::vector<sources::HunkEntry> entries() const;
    // The CHD with a map of `entries` (symbols 0 to 5, 6 for a parent) put at its end: every
    // symbol coded in 4 bits, so that any entries can be written, right or wrong.
    Bytes withMap(const std::vector<sources::HunkEntry>& entries, const std::vector<std::uint8_t>& symbols) const;
    // The CHD with `bytes` bytes of its own big-endian `value` at `at`.
    Bytes withField(std::size_t at, std::uint64_t value, std::size_t bytes) const;

private:
    Bytes chd_;
};

std::vector<std::uint8_t> symbolsOf(const std::vector<sources::HunkEntry>& entries);
void setBe(Bytes& file, std::size_t at, std::uint64_t value, std::size_t bytes);

// Spoiled from `chd`, made by chdman of mixedDisc() with cdzl hunks.
std::vector<HostileContainer> hostileChds(const ChdParts& chd);
// Spoiled from a PBP of the raw disc `raw`.
std::vector<HostileContainer> hostilePbps(const Bytes& raw);
std::vector<HostileContainer> hostileEcms();

} // namespace rastek::test
