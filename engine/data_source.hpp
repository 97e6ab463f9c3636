#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <sys/types.h>

#include "file_layer.hpp"
#include "sector_layout.hpp"

namespace rastek {

// What the scanner searches: the data of one input file, addressed by data offsets. For a plain
// file the data is the file's bytes; for a disc image ripped as raw sectors it is the user data
// of its data sectors, one after the other. The scanner's rules see only the data; the source
// maps a data offset back to where it lies in the file.
class DataSource {
public:
    virtual ~DataSource() = default;

    // The file's own size, for progress.
    virtual std::uint64_t fileSize() const = 0;
    // No data offset reaches this far: the size to test lengths against.
    virtual std::uint64_t sizeLimit() const = 0;
    // True when the data holds every byte before `end`.
    virtual bool holds(std::uint64_t end) = 0;
    // Reads up to `count` bytes of data at `offset`; fewer only at the end of the data or when
    // the file can't be read further (-1 when nothing could be read for an error).
    virtual ssize_t read(std::uint8_t* buffer, std::size_t count, std::uint64_t offset) = 0;
    // Where in the file the data byte at `offset` lies (`offset` below what `holds` confirmed).
    virtual std::uint64_t fileOffset(std::uint64_t offset) = 0;
    // Nothing before `offset` will be asked for again: what the source keeps about it may go.
    virtual void forgetBefore(std::uint64_t /*offset*/) {}
    // The damaged sectors that hold the data [begin, end) (held): none in a plain file.
    virtual SectorDamage damageIn(std::uint64_t /*begin*/, std::uint64_t /*end*/) const { return {}; }
};

// Reads until `count` bytes are in or the file ends: a read may return fewer bytes than asked
// for without being at the end (network and FUSE file systems, signals).
ssize_t readFully(FileLayer& files, int fd, std::uint8_t* buffer, std::size_t count,
                  std::uint64_t offset);

// A file whose bytes are its data.
class PlainFile final : public DataSource {
public:
    PlainFile(FileLayer& files, int fd, std::uint64_t size) : files_(files), fd_(fd), size_(size) {}

    std::uint64_t fileSize() const override { return size_; }
    std::uint64_t sizeLimit() const override { return size_; }
    bool holds(std::uint64_t end) override { return end <= size_; }
    // Nothing is asked of the system beyond the size the file had when it was opened.
    ssize_t read(std::uint8_t* buffer, std::size_t count, std::uint64_t offset) override
    {
        if (offset >= size_) return 0;
        return readFully(files_, fd_, buffer, std::size_t(std::min<std::uint64_t>(count, size_ - offset)), offset);
    }
    std::uint64_t fileOffset(std::uint64_t offset) override { return offset; }

private:
    FileLayer& files_;
    int fd_;
    std::uint64_t size_;
};

} // namespace rastek
