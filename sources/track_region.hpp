#pragma once

#include <cstdint>
#include <string>

#include "platform/file_layer.hpp"
#include "sector_layout.hpp"

namespace rastek {

inline constexpr std::uint64_t kToTheEnd = UINT64_MAX;

// The part of an input file that one data track of a disc takes, searched as if it were the
// whole file, and how that track's sectors are framed, which stands in for recognising the
// layout per file. The default is the whole file, recognised as the run says.
struct TrackRegion {
    std::uint64_t begin = 0;
    std::uint64_t end = kToTheEnd;
    SectorReading reading = SectorReading::Auto;
    // The cue sheet line that gave the framing ("game.cue: TRACK 01 MODE1/2048"), for the record.
    std::string framedBy;

    bool wholeFile() const { return begin == 0 && end == kToTheEnd; }
    bool operator==(const TrackRegion&) const = default;
};

// Reads `length` bytes of a file from `begin` on as a file of their own: offsets count from
// `begin`, and nothing past the region is read.
class RegionFileLayer final : public FileLayer {
public:
    RegionFileLayer(FileLayer& files, std::uint64_t begin, std::uint64_t length)
        : files_(files), begin_(begin), length_(length)
    {
    }

    std::int64_t sizeOf(int) override { return std::int64_t(length_); }
    ssize_t readAt(int fd, void* buffer, std::size_t count, std::uint64_t offset) override
    {
        if (offset >= length_) return 0;
        if (count > length_ - offset) count = std::size_t(length_ - offset);
        return files_.readAt(fd, buffer, count, begin_ + offset);
    }

private:
    FileLayer& files_;
    std::uint64_t begin_;
    std::uint64_t length_;
};

} // namespace rastek
