#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "raw_sector.hpp"

namespace rastek::discgen {

// A disc as a raw file, and its data as a search through its sectors sees it: the user data of
// its data sectors (Mode 1, Mode 2 Form 1), one after the other.
struct RawDisc {
    Bytes raw;
    Bytes data;
    std::vector<std::uint64_t> dataSectorAt;  // where each data sector's user data lies in `raw`

    std::uint64_t rawOffset(std::uint64_t dataOffset) const
    {
        return dataSectorAt[dataOffset / kSectorUserData] + dataOffset % kSectorUserData;
    }
    // The disc cut short at `rawSize` bytes, as a file copied in part would be.
    RawDisc cutAt(std::uint64_t rawSize) const;
};

// What sector `lsn` is, and the payload of the sectors that hold no data (Form 2: 2,324 bytes,
// audio: 2,352) of `size` bytes.
using KindOf = std::function<SectorKind(std::uint32_t lsn)>;
using OtherPayload = std::function<Bytes(std::uint32_t lsn, std::size_t size)>;

// Wraps every sector of a 2,048-byte image into a sector of `layout`: a data sector holds the
// image's sector, the other kinds their own payload.
RawDisc wrapImage(const Bytes& image, SectorLayout layout, const KindOf& kindOf,
                  const OtherPayload& otherPayload, ErrorCodes codes = ErrorCodes::Computed);

} // namespace rastek::discgen
