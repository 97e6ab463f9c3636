#include "sector_layout.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace rastek {
namespace {

constexpr std::uint32_t kHeaderEnd = 16;     // sync and header (address, mode)
constexpr std::uint32_t kSubheaderEnd = 24;  // then the Mode 2 subheader, twice 4 bytes
constexpr std::uint32_t k2336Subheader = 8;  // 2,336-byte sectors begin with the subheader
constexpr std::uint8_t kForm2 = 0x20;      // submode bit 5
// How many sectors at the start of a file decide its layout.
constexpr std::uint64_t kProbeSectors = 16;

bool hasSync(const std::uint8_t* sector)
{
    return std::memcmp(sector, kSectorSync, sizeof kSectorSync) == 0;
}

// The two copies of a Mode 2 subheader (file, channel, submode, coding) agree, and it is not a
// Form 2 sector.
bool isForm1Subheader(const std::uint8_t* subheader)
{
    return std::memcmp(subheader, subheader + 4, 4) == 0 && !(subheader[2] & kForm2);
}

int fromBcd(std::uint8_t value)
{
    const int high = value >> 4, low = value & 0x0F;
    return high > 9 || low > 9 ? -1 : high * 10 + low;
}

// The sector number a raw sector's header gives (minutes, seconds, frames), or -1.
long headerAddress(const std::uint8_t* sector)
{
    const int minutes = fromBcd(sector[12]), seconds = fromBcd(sector[13]),
              frames = fromBcd(sector[14]);
    if (minutes < 0 || seconds < 0 || seconds > 59 || frames < 0 || frames > 74) return -1;
    return (long(minutes) * 60 + seconds) * 75 + frames;
}

// A Mode 2 sector by its subheader: Form 1 holds data after it, Form 2 none; copies that
// disagree without either claiming Form 2 are damage.
SectorVerdict judgeSubheader(const std::uint8_t* subheader, std::uint32_t userData, long address)
{
    if (isForm1Subheader(subheader)) return {SectorVerdict::Kind::Data, userData, address};
    if ((subheader[2] | subheader[6]) & kForm2) return {SectorVerdict::Kind::Other, 0, address};
    return {SectorVerdict::Kind::Unknown, 0, address};
}

// A sector whose header is damaged may still say in its subheader that it is Form 2 (audio,
// video): it holds no data, whatever lies around it.
SectorVerdict judgeDamagedRawSector(const std::uint8_t* sector, std::size_t available)
{
    const std::uint8_t* subheader = sector + kHeaderEnd;
    if (available >= kSubheaderEnd && std::memcmp(subheader, subheader + 4, 4) == 0 &&
        (subheader[2] & kForm2))
        return {SectorVerdict::Kind::Other};
    return {};
}

SectorVerdict judgeRawSector(const std::uint8_t* sector, std::size_t available)
{
    if (available < kHeaderEnd) return {};
    const long address = headerAddress(sector);
    if (!hasSync(sector) || address < 0 || sector[15] > 2) return judgeDamagedRawSector(sector, available);
    switch (sector[15]) {
    case 0: return {SectorVerdict::Kind::Other, 0, address};
    case 1: return {SectorVerdict::Kind::Data, kHeaderEnd, address};
    case 2:
        if (available < kSubheaderEnd) return {};
        return judgeSubheader(sector + kHeaderEnd, kSubheaderEnd, address);
    }
    return {};
}

// Raw sectors of `size` bytes: sector 0 and at least three in four of the first sectors have
// the sync pattern, a data mode and the address that follows sector 0's.
bool looksRaw(std::uint32_t size, std::uint64_t fileSize, const ProbeRead& read)
{
    const std::uint64_t sectors = std::min(kProbeSectors, fileSize / size);
    if (sectors < 2) return false;
    long first = -1;
    std::uint64_t good = 0;
    for (std::uint64_t i = 0; i < sectors; ++i) {
        std::uint8_t header[kHeaderEnd];
        if (read(i * size, header, sizeof header) != sizeof header) return false;
        const bool valid = hasSync(header) && (header[15] == 1 || header[15] == 2);
        const long address = valid ? headerAddress(header) : -1;
        if (i == 0) {
            if (address < 0) return false;
            first = address;
        }
        if (address >= 0 && address == first + long(i)) ++good;
    }
    return good * 4 >= sectors * 3;
}

// A subheader as discs have them: the two copies agree, the channel is one of 32, the submode
// names at most one kind of content (video, audio, data), and only audio sectors, which are
// Form 2, say how they are coded. Anything else, a run of one repeated byte among it (the
// coding byte of a non-audio sector is zero, and no byte value is both a channel and audio),
// is no sector.
bool isPlausibleSubheader(const std::uint8_t* subheader)
{
    constexpr std::uint8_t kVideo = 0x02, kAudio = 0x04, kData = 0x08;
    if (std::memcmp(subheader, subheader + 4, 4) != 0) return false;
    const std::uint8_t channel = subheader[1], submode = subheader[2], coding = subheader[3];
    if (channel >= 32) return false;
    if (std::popcount(unsigned(submode & (kVideo | kAudio | kData))) > 1) return false;
    if (submode & kAudio) return (submode & kForm2) != 0;
    return coding == 0;
}

// Whole 2,336-byte sectors, each of the first ones with a plausible subheader, not all of them
// empty. When in doubt the file is plain: a plain file taken for sectors loses its images, a
// disc taken for a plain file only the images that cross its sectors.
bool looksLike2336(std::uint64_t fileSize, const ProbeRead& read)
{
    constexpr std::uint32_t size = 2336;
    if (fileSize % size != 0 || fileSize / size < 2) return false;
    const std::uint64_t sectors = std::min(kProbeSectors, fileSize / size);
    bool anyContent = false;
    for (std::uint64_t i = 0; i < sectors; ++i) {
        std::uint8_t subheader[8];
        if (read(i * size, subheader, sizeof subheader) != sizeof subheader) return false;
        if (!isPlausibleSubheader(subheader)) return false;
        anyContent = anyContent || subheader[2] != 0;
    }
    return anyContent;
}

bool looksLike(SectorLayout layout, std::uint64_t fileSize, const ProbeRead& read)
{
    switch (layout) {
    case SectorLayout::Raw2352:
    case SectorLayout::Raw2448: return looksRaw(sectorSize(layout), fileSize, read);
    case SectorLayout::Raw2336: return looksLike2336(fileSize, read);
    case SectorLayout::Plain: return true;
    }
    return false;
}

} // namespace

SectorVerdict judgeSector(SectorLayout layout, const std::uint8_t* sector, std::size_t available)
{
    switch (layout) {
    case SectorLayout::Plain: return {SectorVerdict::Kind::Data, 0};
    case SectorLayout::Raw2352:
    case SectorLayout::Raw2448: return judgeRawSector(sector, available);
    case SectorLayout::Raw2336:
        if (available < k2336Subheader) return {};
        return judgeSubheader(sector, k2336Subheader, -1);
    }
    return {};
}

std::array<std::uint32_t, 2> userDataStarts(SectorLayout layout)
{
    switch (layout) {
    case SectorLayout::Raw2352:
    case SectorLayout::Raw2448: return {kHeaderEnd, kSubheaderEnd};
    case SectorLayout::Raw2336: return {k2336Subheader, k2336Subheader};
    case SectorLayout::Plain: break;
    }
    return {0, 0};
}

SectorLayout detectSectorLayout(SectorReading reading, std::uint64_t fileSize,
                                const ProbeRead& read)
{
    static constexpr std::array<std::pair<SectorReading, SectorLayout>, 3> kChoices = {{
        {SectorReading::Raw2352, SectorLayout::Raw2352},
        {SectorReading::Raw2448, SectorLayout::Raw2448},
        {SectorReading::Raw2336, SectorLayout::Raw2336},
    }};
    if (reading == SectorReading::Off) return SectorLayout::Plain;
    for (const auto& [choice, layout] : kChoices) {
        if ((reading == SectorReading::Auto || reading == choice) &&
            looksLike(layout, fileSize, read))
            return layout;
    }
    return SectorLayout::Plain;
}

} // namespace rastek
