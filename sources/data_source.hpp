#pragma once

#include <cerrno>
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <sys/types.h>

#include "platform/file_layer.hpp"
#include "sector_layout.hpp"
#include "unreadable_stretch.hpp"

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
    // How far through the file the reading has come once the data before `end` is read.
    virtual std::uint64_t fileDone(std::uint64_t end) { return end == 0 ? 0 : fileOffset(end - 1) + 1; }
    // No data offset reaches this far: the size to test lengths against.
    virtual std::uint64_t sizeLimit() const = 0;
    // True when the data holds every byte before `end`.
    virtual bool holds(std::uint64_t end) = 0;
    // Reads up to `count` bytes of data at `offset`; fewer only at the end of the data or before
    // bytes that can't be read (-1 when nothing could be read for an error).
    virtual ssize_t read(std::uint8_t* buffer, std::size_t count, std::uint64_t offset) = 0;
    // Where readable data resumes after a read at `offset` failed (the data's end when none
    // does), and the stretch of the file passed over to get there.
    struct Resumption {
        std::uint64_t offset;
        UnreadableStretch stretch;
    };
    virtual Resumption resumeAfterFailure(std::uint64_t offset) = 0;
    // Where in the file the data byte at `offset` lies (`offset` below what `holds` confirmed).
    virtual std::uint64_t fileOffset(std::uint64_t offset) = 0;
    // Nothing before `offset` will be asked for again: what the source keeps about it may go.
    virtual void forgetBefore(std::uint64_t /*offset*/) {}
    // The damaged sectors that hold the data [begin, end) (held): none in a plain file.
    virtual SectorDamage damageIn(std::uint64_t /*begin*/, std::uint64_t /*end*/) { return {}; }
};

// Reads until `count` bytes are in or the file ends: a read may return fewer bytes than asked
// for without being at the end (network and FUSE file systems, signals). `error`, when given,
// gets why it stopped short: the system's error, 0 at the end of the file.
ssize_t readFully(FileLayer& files, int fd, std::uint8_t* buffer, std::size_t count,
                  std::uint64_t offset, int* error = nullptr);

// A file whose bytes are its data.
class PlainFile final : public DataSource {
public:
    PlainFile(FileLayer& files, int fd, std::uint64_t size) : files_(files), fd_(fd), size_(size) {}

    std::uint64_t fileSize() const override { return size_; }
    std::uint64_t sizeLimit() const override { return size_; }
    bool holds(std::uint64_t end) override { return end <= size_; }
    // Nothing is asked of the system beyond the size the file had when it was opened.
    ssize_t read(std::uint8_t* buffer, std::size_t count, std::uint64_t offset) override;
    // Probes in a disk's sectors, a megabyte at a time over long stretches (findReadable).
    Resumption resumeAfterFailure(std::uint64_t offset) override;
    std::uint64_t fileOffset(std::uint64_t offset) override { return offset; }

    static constexpr std::uint64_t kProbeStep = 1 << 20;
    static constexpr std::uint64_t kProbeUnit = 512;

private:
    FileLayer& files_;
    int fd_;
    std::uint64_t size_;
    static constexpr std::uint64_t kNone = ~std::uint64_t(0);
    std::uint64_t failedAt_ = kNone;  // where the last read that failed stopped
    int failedError_ = EIO;           // and why
};

} // namespace rastek
