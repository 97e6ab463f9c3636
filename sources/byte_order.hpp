#pragma once

#include <cstddef>
#include <cstdint>

namespace rastek::sources {

// Numbers of `bytes` bytes stored most significant byte first (CHD) or least significant first
// (PBP, ECM).
inline std::uint64_t loadBigEndian(const std::uint8_t* at, std::size_t bytes)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) value = value << 8 | at[i];
    return value;
}

inline std::uint64_t loadLittleEndian(const std::uint8_t* at, std::size_t bytes)
{
    std::uint64_t value = 0;
    for (std::size_t i = bytes; i > 0; --i) value = value << 8 | at[i - 1];
    return value;
}

inline std::uint32_t loadBe32(const std::uint8_t* at) { return std::uint32_t(loadBigEndian(at, 4)); }
inline std::uint32_t loadLe32(const std::uint8_t* at) { return std::uint32_t(loadLittleEndian(at, 4)); }

// A CHD's four-character tag ("cdlz", "CHT2") as the big-endian number it is stored as.
constexpr std::uint32_t tagOf(const char (&text)[5])
{
    return std::uint32_t(std::uint8_t(text[0])) << 24 | std::uint32_t(std::uint8_t(text[1])) << 16 |
           std::uint32_t(std::uint8_t(text[2])) << 8 | std::uint32_t(std::uint8_t(text[3]));
}

} // namespace rastek::sources
