#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sources/sector_layout.hpp"

namespace rastek::discgen {

using Bytes = std::vector<std::uint8_t>;

// What one sector of a generated disc is.
enum class SectorKind {
    Mode1,        // 2,048 bytes of data at 16
    Form1,        // Mode 2 Form 1: 2,048 bytes of data at 24
    Form2,        // Mode 2 Form 2 (audio and video): 2,324 bytes at 24
    Audio,        // a sector of an audio track: 2,352 bytes of samples, no sync
    DamagedSync,  // a Form 1 sector whose sync pattern is damaged
};

inline constexpr std::size_t kForm2Data = 2324;
inline constexpr std::size_t kRawSector = 2352;

// Whether a sector's EDC and ECC are computed or left zero. Computing them costs far more than the
// rest of a sector; readers that never check them may do without.
enum class ErrorCodes { Computed, Zero };

// The bytes a sector's payload takes: 2,048 for data sectors, 2,324 for Form 2, 2,352 for audio.
std::size_t payloadSize(SectorKind kind);

// Where the user data of a data sector (Mode 1, Form 1) begins in a sector of `layout`.
std::uint32_t userDataOffset(SectorLayout layout, SectorKind kind);

// Fills in the codes of a 2,352-byte sector of `kind` whose header, subheader and data are in
// place: the EDC and ECC of a data sector (Mode 1, Form 1), the EDC of a Form 2 sector. Audio
// sectors have none.
void writeSectorCodes(std::uint8_t* sector, SectorKind kind);

// Appends the sector at logical sector number `lsn` to `out` in `layout` (2,352, 2,448 or
// 2,336 bytes), with real EDC and ECC unless `codes` leaves them zero. `payload` holds
// payloadSize(kind) bytes. The 2,336-byte layout holds Mode 2 sectors only.
void appendSector(Bytes& out, SectorLayout layout, SectorKind kind, std::uint32_t lsn,
                  std::span<const std::uint8_t> payload, ErrorCodes codes = ErrorCodes::Computed);

} // namespace rastek::discgen
