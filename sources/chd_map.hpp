#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace rastek::sources {

// Where one hunk of a CHD is and how it is stored.
struct HunkEntry {
    enum class Kind : std::uint8_t { Codec0, Codec1, Codec2, Codec3, Uncompressed, Copy };
    std::uint64_t offset = 0;  // in the file; for a copy the number of the hunk whose bytes it has
    std::uint32_t length = 0;  // stored bytes
    std::uint16_t crc = 0;     // CRC-16 of the hunk's bytes (not for a copy)
    Kind kind = Kind::Uncompressed;
};

struct MapLayout {
    std::uint64_t hunkCount;
    std::uint32_t hunkBytes;
    std::uint64_t fileSize;  // every hunk's bytes lie before this
};

// The hunk map of a version 5 CHD: its 16-byte header and the bit stream after it (`stored`),
// decoded into one entry a hunk, its CRC checked. A copy refers to the earlier hunk whose bytes
// it repeats, never to another copy, so that each hunk is read in one step. A map that refers
// to a parent CHD, to a later hunk or outside the file is refused with the reason.
std::variant<std::vector<HunkEntry>, std::string> decodeHunkMap(std::span<const std::uint8_t> header,
                                                                std::span<const std::uint8_t> stored,
                                                                const MapLayout& layout);

inline constexpr std::size_t kMapHeaderBytes = 16;

} // namespace rastek::sources
