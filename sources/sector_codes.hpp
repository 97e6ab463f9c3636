#pragma once

#include <cstddef>
#include <cstdint>

namespace rastek::sources {

// The error codes of a CD-ROM data sector, as ECMA-130 defines them: the 32-bit error detection
// code (EDC) and the two Reed-Solomon product codes P and Q (ECC). A sector here is the 2,352
// bytes of sync, header, data and codes; a 2,336-byte sector is the same from byte 16 on.

inline constexpr std::size_t kRawSectorBytes = 2352;

// The EDC of `count` bytes.
std::uint32_t sectorEdc(const std::uint8_t* bytes, std::size_t count);

// Which data sector a sector is, by where its 2,048 bytes of user data begin: at 16 in Mode 1,
// at 24 (after the subheader) in Mode 2 Form 1.
enum class DataSectorKind { Mode1, Form1 };

// True when the EDC stored in the sector matches its bytes.
bool edcChecks(const std::uint8_t* sector, DataSectorKind kind);

// Computes the EDC and the P and Q parity of a sector whose header, subheader and user data are
// in place, and writes them into it. Mode 1 covers sync, header and data with the EDC and keeps
// the eight bytes after it zero; Form 1 covers subheader and data, and its parity is computed with
// the header taken as zeros, so that a sector keeps its codes wherever its address puts it.
void writeSectorCodes(std::uint8_t* sector, DataSectorKind kind);

// Computes only the P and Q parity of a 2,352-byte sector whose header, data and EDC are in
// place (a sector whose parity was left out to be computed again, as compressed disc images do):
// a Mode 2 sector (mode byte 2) counts its header as zeros.
void writeSectorParity(std::uint8_t* sector);

} // namespace rastek::sources
