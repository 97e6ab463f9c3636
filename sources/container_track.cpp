#include "container_track.hpp"

#include <algorithm>
#include <iterator>

namespace rastek::sources {

std::optional<SectorReading> trackReading(TrackFormat format)
{
    switch (format) {
    case TrackFormat::Mode1Raw:
    case TrackFormat::Mode2Raw: return SectorReading::Raw2352;
    case TrackFormat::Mode2Cooked: return SectorReading::Raw2336;
    case TrackFormat::Mode1Cooked:
    case TrackFormat::Mode2Form1Cooked: return SectorReading::Off;
    case TrackFormat::Unknown: return SectorReading::Auto;
    case TrackFormat::Form2Cooked:
    case TrackFormat::Audio: return std::nullopt;
    }
    return std::nullopt;
}

// The data's damage counts the track's sectors from its first; the container's, the disc's. The
// stretch of the decoded track that holds [begin, end) runs from the first byte's sector to the
// last byte's.
SectorDamage ContainerTrackData::damageIn(std::uint64_t begin, std::uint64_t end)
{
    SectorDamage headers = data_.damageIn(begin, end);
    for (std::uint64_t& sector : headers.first) sector += track_.firstSector;
    if (end <= begin) return headers;
    SectorDamage blocks =
        disc_.damageIn(track_.begin + data_.fileOffset(begin), track_.begin + data_.fileOffset(end - 1) + 1);
    blocks.zeroed = blocks.count > 0;
    return joinDamage(headers, blocks);
}

SectorDamage joinDamage(const SectorDamage& a, const SectorDamage& b)
{
    if (b.count == 0) return a;
    if (a.count == 0) return b;
    SectorDamage joined;
    std::set_union(a.first.begin(), a.first.end(), b.first.begin(), b.first.end(), std::back_inserter(joined.first));
    const std::uint64_t twice = a.first.size() + b.first.size() - joined.first.size();
    joined.count = a.count + b.count - twice;
    if (joined.first.size() > SectorDamage::kNamed) joined.first.resize(SectorDamage::kNamed);
    joined.zeroed = a.zeroed || b.zeroed;
    return joined;
}

} // namespace rastek::sources
