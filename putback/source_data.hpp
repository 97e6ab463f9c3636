#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/data_source.hpp"
#include "engine/sector_layout.hpp"

namespace rastek::putback {

// The data of a source file as the search read it, through the engine's own data sources: the
// file's bytes, or the user data of the data sectors of a disc image of raw sectors. A put-back
// goes the same way down: the data offsets of an image's bytes are mapped to the sectors that
// hold them by the same layout.
class SourceData {
public:
    SourceData(FileLayer& files, int fd, std::uint64_t size, SectorLayout layout);

    SectorLayout layout() const { return layout_; }
    DataSource& data() { return *data_; }

    // The data offset of the byte at `fileOffset`, or nothing when no data byte lies there.
    // The map of sectors is built once, from the start, as far as the offsets asked for reach.
    std::optional<std::uint64_t> dataOffsetOf(std::uint64_t fileOffset);
    // Where the data byte at `dataOffset` lies in the file.
    std::uint64_t fileOffsetOf(std::uint64_t dataOffset) { return data_->fileOffset(dataOffset); }
    // No byte before the data offset `dataOffset` will be looked for again by dataOffsetOf. The
    // map itself is kept whole: two bits a sector.
    void searchFrom(std::uint64_t dataOffset);

private:
    SectorLayout layout_;
    std::vector<std::uint8_t> staging_;
    std::unique_ptr<DataSource> data_;
    std::uint64_t kept_ = 0;  // where dataOffsetOf begins to look
};

} // namespace rastek::putback
