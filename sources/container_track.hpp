#pragma once

#include <cerrno>
#include <cstdint>
#include <optional>

#include "disc_container.hpp"
#include "sources/data_source.hpp"
#include "platform/file_layer.hpp"
#include "sources/sector_layout.hpp"

namespace rastek::sources {

// The decoded disc of a container read as a file: every read of any descriptor reads the disc,
// so that the sector layer reads a container's tracks as it reads a raw disc image's.
class ContainerFileLayer final : public FileLayer {
public:
    explicit ContainerFileLayer(DiscContainer& disc) : disc_(disc) {}

    std::int64_t sizeOf(int) override { return std::int64_t(disc_.decodedSize()); }
    // The error of a read that failed was met on a decoding thread: it is said as EIO.
    ssize_t readAt(int, void* buffer, std::size_t count, std::uint64_t offset) override
    {
        const ssize_t got = disc_.read(static_cast<std::uint8_t*>(buffer), count, offset);
        if (got < 0) errno = EIO;
        return got;
    }

private:
    DiscContainer& disc_;
};

// How the sector layer reads a track of `format`: raw 2,352-byte sectors, 2,336-byte ones, the
// bytes as they are (2,048-byte sectors), or recognised as any file's; nothing for a track that
// holds no data (audio, Form 2 alone).
std::optional<SectorReading> trackReading(TrackFormat format);

// The data of one track of a container's disc, as the sector layer reads it from the decoded
// track (`data`, offsets in the track), with what the container adds: the sectors of its blocks
// that failed their checks (read as zeros), and progress through the compressed file rather than
// through the decoded bytes.
class ContainerTrackData final : public DataSource {
public:
    ContainerTrackData(DataSource& data, DiscContainer& disc, const DiscTrack& track)
        : data_(data), disc_(disc), track_(track)
    {
    }

    std::uint64_t fileSize() const override { return disc_.fileSize(); }
    std::uint64_t fileDone(std::uint64_t) override { return disc_.fileDone(); }
    std::uint64_t sizeLimit() const override { return data_.sizeLimit(); }
    bool holds(std::uint64_t end) override { return data_.holds(end); }
    ssize_t read(std::uint8_t* buffer, std::size_t count, std::uint64_t offset) override
    {
        return data_.read(buffer, count, offset);
    }
    Resumption resumeAfterFailure(std::uint64_t offset) override { return data_.resumeAfterFailure(offset); }
    std::uint64_t fileOffset(std::uint64_t offset) override { return data_.fileOffset(offset); }
    void forgetBefore(std::uint64_t offset) override { data_.forgetBefore(offset); }
    // Sectors whose headers were damaged and sectors of damaged blocks, by their numbers on the
    // decoded disc.
    SectorDamage damageIn(std::uint64_t begin, std::uint64_t end) override;

private:
    DataSource& data_;
    DiscContainer& disc_;
    const DiscTrack& track_;
};

// The sectors of `a` and `b` together: the first of them in order, once each; the count is
// exact where both name all of theirs.
SectorDamage joinDamage(const SectorDamage& a, const SectorDamage& b);

} // namespace rastek::sources
