/*
 * Builds a raw disc in memory from an image of 2,048-byte sectors, together with the data a sector
 * search should get from it. wrapImage settles the kind of each sector first, since dataStarts has
 * to look past a damaged run to judge it, then appends the sectors one by one. Entry n of
 * dataSectorAt belongs to the data from n x 2,048 on, a pairing that rawOffset and cutAt rely on.
 */
#include "raw_disc.hpp"

#include <algorithm>
#include <optional>

namespace rastek::discgen {
namespace {

bool holdsData(SectorKind kind)
{
    return kind == SectorKind::Mode1 || kind == SectorKind::Form1;
}

} // namespace

RawDisc RawDisc::cutAt(std::uint64_t rawSize) const
{
    RawDisc cut;
    cut.raw.assign(raw.begin(), raw.begin() + std::ptrdiff_t(std::min<std::uint64_t>(rawSize, raw.size())));
    for (std::size_t i = 0; i < dataSectorAt.size(); ++i) {
        const std::uint64_t at = dataSectorAt[i];
        // Offsets rise with i, so the first one at or past the cut ends the loop. Mode 1 sectors
        // of 2,352 bytes cut at 3,000: sector 1's data starts at 2,368 and keeps 632 bytes, 2,680
        // in all.
        if (at >= rawSize) break;
        const std::size_t kept = std::size_t(std::min<std::uint64_t>(kSectorUserData, rawSize - at));
        cut.dataSectorAt.push_back(at);
        const auto from = data.begin() + std::ptrdiff_t(i * kSectorUserData);
        cut.data.insert(cut.data.end(), from, from + std::ptrdiff_t(kept));
    }
    return cut;
}

namespace {

// Which sectors a search through the sectors takes data from, and where in each: data sectors,
// and the sectors without a valid header (damaged, audio) in a run of at most kMaxDamagedRun
// between two data sectors whose user data lies at the same place, read at that place.
std::vector<std::optional<std::uint32_t>> dataStarts(const std::vector<SectorKind>& kinds,
                                                     SectorLayout layout)
{
    std::vector<std::optional<std::uint32_t>> starts(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (holdsData(kinds[i])) starts[i] = userDataOffset(layout, kinds[i]);
    const auto unknown = [](SectorKind kind) { return kind == SectorKind::DamagedSync || kind == SectorKind::Audio; };
    for (std::size_t i = 1; i < kinds.size(); ++i) {
        if (!unknown(kinds[i]) || !starts[i - 1]) continue;
        std::size_t end = i;
        while (end < kinds.size() && unknown(kinds[end])) ++end;
        // A run that ends at a Form 2 sector or at the end of the disc fails here, as does one
        // between Mode 1 (16) and Form 1 (24) in 2,352-byte sectors.
        if (end < kinds.size() && end - i <= kMaxDamagedRun && starts[end] == starts[i - 1])
            for (std::size_t j = i; j < end; ++j) starts[j] = starts[i - 1];
        i = end;
    }
    return starts;
}

} // namespace

RawDisc wrapImage(const Bytes& image, SectorLayout layout, const KindOf& kindOf,
                  const OtherPayload& otherPayload, ErrorCodes codes)
{
    RawDisc disc;
    // An incomplete last sector is dropped: 5,000 bytes make two sectors.
    const std::size_t sectors = image.size() / kSectorUserData;
    disc.raw.reserve(sectors * sectorSize(layout));
    disc.data.reserve(image.size());
    disc.dataSectorAt.reserve(sectors);
    std::vector<SectorKind> kinds(sectors);
    for (std::size_t i = 0; i < sectors; ++i) kinds[i] = kindOf(std::uint32_t(i));
    const std::vector<std::optional<std::uint32_t>> starts = dataStarts(kinds, layout);
    for (std::size_t i = 0; i < sectors; ++i) {
        const auto lsn = std::uint32_t(i);
        const SectorKind kind = kinds[i];
        const std::size_t start = disc.raw.size();
        if (kind == SectorKind::Mode1 || kind == SectorKind::Form1 || kind == SectorKind::DamagedSync) {
            const auto from = image.begin() + std::ptrdiff_t(i * kSectorUserData);
            appendSector(disc.raw, layout, kind, lsn, Bytes(from, from + std::ptrdiff_t(kSectorUserData)), codes);
        } else {
            appendSector(disc.raw, layout, kind, lsn, otherPayload(lsn, payloadSize(kind)), codes);
        }
        if (starts[i]) {
            const auto at = start + *starts[i];
            disc.dataSectorAt.push_back(at);
            // Copied from the raw bytes, not from the image: a bridged audio sector contributes
            // its own samples, so `data` can differ from the image.
            disc.data.insert(disc.data.end(), disc.raw.begin() + std::ptrdiff_t(at),
                             disc.raw.begin() + std::ptrdiff_t(at + kSectorUserData));
        }
    }
    return disc;
}

} // namespace rastek::discgen
