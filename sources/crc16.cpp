#include "crc16.hpp"

#include <array>

namespace rastek::sources {
namespace {

// Four tables: table[k][b] is the CRC of byte b followed by k zero bytes, so that four bytes are
// taken at once (every byte of a disc passes through it, a hunk at a time).
constexpr std::array<std::array<std::uint16_t, 256>, 4> kTables = [] {
    std::array<std::array<std::uint16_t, 256>, 4> tables{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        auto crc = std::uint16_t(byte << 8);
        for (int bit = 0; bit < 8; ++bit) crc = std::uint16_t(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
        tables[0][byte] = crc;
    }
    for (std::size_t k = 1; k < 4; ++k)
        for (unsigned byte = 0; byte < 256; ++byte)
            tables[k][byte] = std::uint16_t(tables[k - 1][byte] << 8 ^ tables[0][tables[k - 1][byte] >> 8]);
    return tables;
}();

} // namespace

std::uint16_t crc16(const std::uint8_t* bytes, std::size_t count, std::uint16_t crc)
{
    const auto& t = kTables;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const unsigned high = (crc >> 8) ^ bytes[i], low = (crc & 0xFF) ^ bytes[i + 1];
        crc = std::uint16_t(t[3][high] ^ t[2][low] ^ t[1][bytes[i + 2]] ^ t[0][bytes[i + 3]]);
    }
    for (; i < count; ++i) crc = std::uint16_t(crc << 8 ^ t[0][(crc >> 8) ^ bytes[i]]);
    return crc;
}

} // namespace rastek::sources
