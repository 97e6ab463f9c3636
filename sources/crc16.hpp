#pragma once

#include <cstddef>
#include <cstdint>

namespace rastek::sources {

// The CRC-16 of CHD files (polynomial 0x1021, most significant bit first, starting at 0xFFFF,
// nothing inverted), continued from `crc` over `count` more bytes.
inline constexpr std::uint16_t kCrc16Start = 0xFFFF;
std::uint16_t crc16(const std::uint8_t* bytes, std::size_t count, std::uint16_t crc = kCrc16Start);

} // namespace rastek::sources
