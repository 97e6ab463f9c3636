#pragma once

#include <cstdint>
#include <vector>

namespace rastek::ecmgen {

using Bytes = std::vector<std::uint8_t>;

// Encodes a raw disc image as ECM: each 2,352-byte sector whose EDC and ECC can be computed again
// is stored without them (Mode 1: address and data; Mode 2 Form 1 and Form 2: subheader and
// data, the 16 bytes of sync and header before them literal), everything else as literal bytes;
// items of one kind in a row form one record. The end mark and the EDC of the whole image close it.
Bytes encodeEcm(const Bytes& image);

// One record's header: `type` (0 to 3) and `count` items (1 to 2^32 - 1), or the end mark with
// `count` 0: for hand-made hostile files.
void appendRecordHeader(Bytes& out, unsigned type, std::uint64_t count);

} // namespace rastek::ecmgen
