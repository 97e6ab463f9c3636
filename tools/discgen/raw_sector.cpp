/*
 * Builds CD sectors in memory for generated discs. appendSector checks the payload length, has
 * rawSector lay out a full 2,352-byte sector, then appends that sector, or the part the layout
 * keeps, to the output. The error codes go in after the bytes they cover, through
 * writeSectorCodes, which the ECM encoder also calls to recompute the codes of an existing sector.
 */
#include "raw_sector.hpp"

#include <algorithm>
#include <stdexcept>

#include "sector_codes.hpp"

namespace rastek::discgen {
namespace {

constexpr std::uint8_t kDataSubmode = 0x08;
constexpr std::uint8_t kForm2Submode = 0x20 | 0x04;  // Form 2, audio
constexpr std::size_t kSubchannel = 96;

// Two decimal digits, one per nibble, for values of 0 to 99: 74 gives 0x74.
std::uint8_t bcd(unsigned value)
{
    return std::uint8_t((value / 10) << 4 | value % 10);
}

void putLe32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(value >> (8 * i));
}

void writeHeader(std::uint8_t* sector, std::uint32_t lsn, std::uint8_t mode)
{
    sector[0] = 0;
    std::fill(sector + 1, sector + 11, 0xFF);
    sector[11] = 0;
    // Minutes, seconds and frames, 75 frames to the second: sector 16 gives address 166, so
    // 00:02:16.
    const std::uint32_t address = lsn + 150;  // the disc's first sector is at 00:02:00
    sector[12] = bcd(address / 4500);
    sector[13] = bcd(address / 75 % 60);
    sector[14] = bcd(address % 75);
    sector[15] = mode;
}

void writeSubheader(std::uint8_t* sector, std::uint8_t channel, std::uint8_t submode)
{
    const std::uint8_t subheader[4] = {0, channel, submode, 0};
    std::copy(subheader, subheader + 4, sector + 16);
    std::copy(subheader, subheader + 4, sector + 20);
}

// A whole 2,352-byte sector.
Bytes rawSector(SectorKind kind, std::uint32_t lsn, std::span<const std::uint8_t> payload,
                ErrorCodes codes)
{
    // Starting from zeros gives ErrorCodes::Zero its result and leaves a Mode 1 sector's reserved
    // bytes 2,068 to 2,075 clear. The copies below rely on the payload length that appendSector
    // checked.
    Bytes sector(kRawSector, 0);
    std::uint8_t* s = sector.data();
    const bool computeCodes = codes == ErrorCodes::Computed;
    switch (kind) {
    case SectorKind::Audio:
        std::copy(payload.begin(), payload.end(), s);
        break;
    case SectorKind::Mode1:
        writeHeader(s, lsn, 1);
        std::copy(payload.begin(), payload.end(), s + 16);
        if (computeCodes) writeSectorCodes(s, kind);
        break;
    case SectorKind::Form1:
    case SectorKind::DamagedSync:
        writeHeader(s, lsn, 2);
        writeSubheader(s, 0, kDataSubmode);
        std::copy(payload.begin(), payload.end(), s + 24);
        if (computeCodes) writeSectorCodes(s, kind);
        // Neither the EDC, from byte 16, nor the parity, from byte 12, covers byte 5, so the codes
        // still match and only the sync is wrong.
        if (kind == SectorKind::DamagedSync) s[5] = 0x7F;
        break;
    case SectorKind::Form2:
        writeHeader(s, lsn, 2);
        writeSubheader(s, 1, kForm2Submode);
        std::copy(payload.begin(), payload.end(), s + 24);
        if (computeCodes) writeSectorCodes(s, kind);
        break;
    }
    return sector;
}

} // namespace

void writeSectorCodes(std::uint8_t* s, SectorKind kind)
{
    switch (kind) {
    case SectorKind::Audio: return;
    case SectorKind::Mode1:
        // The EDC goes in before the parity, which covers it too. In Mode 1 it also covers the
        // sync and header: bytes 0 to 2,063.
        putLe32(s + 2064, sectorEdc(s, 2064));
        writeSectorEcc(s);
        return;
    // 8 subheader bytes and 2,324 of data make the 2,332 covered; Form 2 gets no parity.
    case SectorKind::Form2: putLe32(s + 2348, sectorEdc(s + 16, 2332)); return;
    case SectorKind::Form1:
    case SectorKind::DamagedSync: break;
    }
    putLe32(s + 2072, sectorEdc(s + 16, 2056));
    // In Mode 2 the header is left out of the parity: it counts as zeros.
    std::uint8_t header[4];
    std::copy(s + 12, s + 16, header);
    std::fill(s + 12, s + 16, 0);
    writeSectorEcc(s);
    // The real address and mode go back once the parity is computed.
    std::copy(header, header + 4, s + 12);
}

std::size_t payloadSize(SectorKind kind)
{
    switch (kind) {
    case SectorKind::Form2: return kForm2Data;
    case SectorKind::Audio: return kRawSector;
    default: return kSectorUserData;
    }
}

std::uint32_t userDataOffset(SectorLayout layout, SectorKind kind)
{
    if (layout == SectorLayout::Raw2336) return 8;  // the sync and header are left out
    return kind == SectorKind::Mode1 ? 16 : 24;
}

void appendSector(Bytes& out, SectorLayout layout, SectorKind kind, std::uint32_t lsn,
                  std::span<const std::uint8_t> payload, ErrorCodes codes)
{
    // Thrown before `out` changes, as are the layout errors below.
    if (payload.size() != payloadSize(kind)) throw std::invalid_argument("wrong payload size");
    const Bytes sector = rawSector(kind, lsn, payload, codes);
    switch (layout) {
    case SectorLayout::Raw2352:
        out.insert(out.end(), sector.begin(), sector.end());
        break;
    case SectorLayout::Raw2448: {
        out.insert(out.end(), sector.begin(), sector.end());
        // Subchannel bytes: P all set in the lead-in's pause style, the rest the sector number.
        for (std::size_t i = 0; i < kSubchannel; ++i)
            out.push_back(std::uint8_t(i < 12 ? 0xFF : (lsn + i) & 0x3F));
        break;
    }
    case SectorLayout::Raw2336:
        if (kind == SectorKind::Mode1 || kind == SectorKind::Audio)
            throw std::invalid_argument("2,336-byte sectors hold Mode 2 only");
        // Dropping 16 bytes puts the second subheader copy at 4 to 7; the flip below turns its
        // submode, byte 6, from 0x08 to 0x09.
        out.insert(out.end(), sector.begin() + 16, sector.end());
        // Without a sync pattern, a damaged sector is one whose subheader copies disagree.
        if (kind == SectorKind::DamagedSync) out[out.size() - 2336 + 6] ^= 0x01;
        break;
    case SectorLayout::Plain:
        throw std::invalid_argument("not a sector layout");
    }
}

} // namespace rastek::discgen
