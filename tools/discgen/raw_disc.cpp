#include "raw_disc.hpp"

#include <algorithm>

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
        if (at >= rawSize) break;
        const std::size_t kept = std::size_t(std::min<std::uint64_t>(kSectorUserData, rawSize - at));
        cut.dataSectorAt.push_back(at);
        const auto from = data.begin() + std::ptrdiff_t(i * kSectorUserData);
        cut.data.insert(cut.data.end(), from, from + std::ptrdiff_t(kept));
    }
    return cut;
}

RawDisc wrapImage(const Bytes& image, SectorLayout layout, const KindOf& kindOf,
                  const OtherPayload& otherPayload, ErrorCodes codes)
{
    RawDisc disc;
    const std::size_t sectors = image.size() / kSectorUserData;
    disc.raw.reserve(sectors * sectorSize(layout));
    disc.data.reserve(image.size());
    disc.dataSectorAt.reserve(sectors);
    for (std::size_t i = 0; i < sectors; ++i) {
        const auto lsn = std::uint32_t(i);
        const SectorKind kind = kindOf(lsn);
        const std::size_t start = disc.raw.size();
        if (kind == SectorKind::Mode1 || kind == SectorKind::Form1 || kind == SectorKind::DamagedSync) {
            const auto from = image.begin() + std::ptrdiff_t(i * kSectorUserData);
            const Bytes payload(from, from + std::ptrdiff_t(kSectorUserData));
            appendSector(disc.raw, layout, kind, lsn, payload, codes);
            if (holdsData(kind)) {
                disc.dataSectorAt.push_back(start + userDataOffset(layout, kind));
                disc.data.insert(disc.data.end(), payload.begin(), payload.end());
            }
        } else {
            appendSector(disc.raw, layout, kind, lsn, otherPayload(lsn, payloadSize(kind)), codes);
        }
    }
    return disc;
}

} // namespace rastek::discgen
