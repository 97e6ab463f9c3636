#pragma once

#include <cstddef>
#include <cstdint>

namespace rastek::discgen {

// The error detection code of CD-ROM sectors: a 32-bit CRC over the given bytes, with the
// polynomial (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1), least significant bit first.
std::uint32_t sectorEdc(const std::uint8_t* bytes, std::size_t count);

// Fills in the P and Q parity bytes (Reed-Solomon product code over GF(2^8)) of a 2,352-byte
// sector whose header, user data and EDC are in place: P at 2,076 (172 bytes), Q at 2,248
// (104 bytes). Both cover the bytes from the header at 12 on.
void writeSectorEcc(std::uint8_t* sector);

} // namespace rastek::discgen
