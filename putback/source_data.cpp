#include "source_data.hpp"

#include <algorithm>

#include "engine/sector_file.hpp"

namespace rastek::putback {
namespace {

// Sectors read at once, as the search stages them.
constexpr std::size_t kStagedSectors = 64;

} // namespace

SourceData::SourceData(FileLayer& files, int fd, std::uint64_t size, SectorLayout layout)
    : layout_(layout)
{
    if (layout == SectorLayout::Plain) {
        data_ = std::make_unique<PlainFile>(files, fd, size);
        return;
    }
    staging_.resize(kStagedSectors * kMaxSectorSize);
    data_ = std::make_unique<SectorFile>(files, fd, size, layout, staging_);
}

// Data offsets never run ahead of file offsets, and the map of a raw disc only answers for what
// it judged: a search between the offset kept and the most data the bytes before `fileOffset`
// can hold.
std::optional<std::uint64_t> SourceData::dataOffsetOf(std::uint64_t fileOffset)
{
    if (layout_ == SectorLayout::Plain)
        return data_->holds(fileOffset + 1) ? std::optional(fileOffset) : std::nullopt;
    const std::uint64_t sectorBytes = sectorSize(layout_);
    std::uint64_t low = kept_;
    std::uint64_t high = (fileOffset / sectorBytes + 1) * kSectorUserData;
    while (low < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (data_->holds(middle + 1) && data_->fileOffset(middle) < fileOffset) low = middle + 1;
        else high = middle;
    }
    if (!data_->holds(low + 1) || data_->fileOffset(low) != fileOffset) return std::nullopt;
    return low;
}

void SourceData::searchFrom(std::uint64_t dataOffset)
{
    kept_ = std::max(kept_, dataOffset);
}

} // namespace rastek::putback
