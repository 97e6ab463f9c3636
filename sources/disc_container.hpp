#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "sources/sector_layout.hpp"

namespace rastek::sources {

// The compressed disc images that are read as the disc they hold.
enum class ContainerKind { Chd, Pbp, Ecm };

// "chd", "pbp", "ecm".
const char* containerName(ContainerKind kind);

// How a track's sectors lie in the decoded disc.
enum class TrackFormat {
    Mode1Raw,          // 2,352-byte Mode 1 sectors
    Mode2Raw,          // 2,352-byte Mode 2 sectors (Form 1 and Form 2)
    Mode1Cooked,       // 2,048 bytes of user data a sector
    Mode2Form1Cooked,  // the same, of Mode 2 Form 1 sectors
    Mode2Cooked,       // 2,336-byte Mode 2 sectors (no sync and header)
    Form2Cooked,       // 2,324 bytes of Form 2 sectors: no data
    Audio,             // 2,352 bytes of samples
    Unknown,           // raw sectors of a layout the container does not say: recognise it as any file's
};

// One track of the decoded disc.
struct DiscTrack {
    unsigned number = 1;
    TrackFormat format = TrackFormat::Unknown;
    std::uint64_t begin = 0;   // where it begins in the decoded disc
    std::uint64_t length = 0;  // its bytes there
    std::uint64_t firstSector = 0;  // the number of its first sector among the decoded disc's
};

// The damaged sectors in a stretch of the decoded disc: how many, and the numbers of the first
// of them among the decoded disc's sectors.
using DamagedSectors = SectorDamage;

// A disc held in a compressed container, read as the raw disc image it holds: exactly the bytes
// of the .bin that the container's own tools write when they extract it, track after track. Reads
// come from one thread at a time; the container decodes ahead of them on threads of its own.
class DiscContainer {
public:
    virtual ~DiscContainer() = default;

    virtual ContainerKind kind() const = 0;
    // Which disc of several it is ("disc 2 (SLUS01234)"); empty for a container of one disc.
    virtual const std::string& title() const = 0;
    virtual const std::vector<DiscTrack>& tracks() const = 0;
    // The bytes of the decoded disc.
    virtual std::uint64_t decodedSize() const = 0;
    // Reads up to `count` bytes of the decoded disc at `offset`: fewer only at its end or where the
    // file can't be read (-1 when nothing could be read for an error). Damaged parts read as zeros.
    virtual ssize_t read(std::uint8_t* buffer, std::size_t count, std::uint64_t offset) = 0;
    // The damaged sectors among [begin, end) of the decoded disc: its blocks not read yet are
    // decoded aside to tell.
    virtual DamagedSectors damageIn(std::uint64_t begin, std::uint64_t end) = 0;
    // How far through the container's file the reading has come, and the file's size: progress
    // follows the compressed bytes.
    virtual std::uint64_t fileDone() const = 0;
    virtual std::uint64_t fileSize() const = 0;
};

// How the containers are read: how many threads decode (0: one a core; 1: none beside the reader).
// An opening that reads the whole file (an ECM's index of its records) asks `interrupted` after
// each megabyte and stops when it says so.
struct ContainerOptions {
    unsigned threads = 0;
    std::function<bool()> interrupted = {};
};

// The discs a container holds (several for a PBP of several discs), or why it can't be read.
struct OpenedContainer {
    std::vector<std::unique_ptr<DiscContainer>> discs;
    std::string refusal;  // "it is a CHD of version 4, ...": set when `discs` is empty
    bool interrupted = false;  // the opening was stopped: there is no refusal to say
};

// An opening that gives no disc, for `reason`.
inline OpenedContainer refuse(std::string reason)
{
    OpenedContainer opened;
    opened.refusal = std::move(reason);
    return opened;
}

} // namespace rastek::sources
