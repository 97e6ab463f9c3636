#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "disc_sectors.hpp"
#include "engine/image_sink.hpp"
#include "engine/run_host.hpp"
#include "iso_tree.hpp"

namespace rastek::disc {

// Which file of a disc's ISO 9660 file system holds a byte, and where in that file.
struct DiscFileLocation {
    std::string path;      // as the file system names it: "/DATA/CHARA.BIN;1"
    std::uint64_t offset;  // from the file's first byte
};

// The files of a disc's file system as an index of the disc's bytes. Where extents overlap (a
// damaged or crafted disc), a byte belongs to the extent that begins nearest before it; of
// extents that begin at the same place (one file reached by two names), to the one the walk
// over the tree met first.
class DiscFileIndex {
public:
    static DiscFileIndex read(const DiscSectors& disc, const std::function<bool()>& cancelled,
                              const IsoTreeLimits& limits = {});

    // The disc file that holds the byte at `discByte` (sector number x 2,048 + place in it).
    std::optional<DiscFileLocation> locate(std::uint64_t discByte) const;

    bool empty() const { return segmentBegins_.empty(); }
    bool cancelled() const { return tree_.cancelled(); }
    const std::vector<std::string>& notices() const { return tree_.notices(); }
    const IsoTree& tree() const { return tree_; }

private:
    static constexpr std::uint32_t kNoFile = UINT32_MAX;

    void buildSegments();

    IsoTree tree_;
    // Segments of the disc's bytes: from segmentBegins_[i] up to the next one, the bytes belong
    // to the file extent segmentOwners_[i] (or to none). Two arrays keep a segment at 12 bytes.
    std::vector<std::uint64_t> segmentBegins_;
    std::vector<std::uint32_t> segmentOwners_;
};

// What a listing learns of an image's disc file.
struct DiscNameLookup {
    std::optional<DiscFileLocation> location;
    bool cancelled = false;             // the run was cancelled while the file system was read
    std::vector<std::string> notices;   // names given up, said once per image file
};

// The disc-file names of found images, for a listing: the index of the image file met last is
// kept, so a file's file system is read once, at its first image. The image's file is opened
// by its name in the current directory, as the engine lists it, and only when it is large enough
// to hold a file system; a compressed disc image's decoded disc is read through the container.
// The run's host is asked for Cancel while the file system is read.
class DiscNames {
public:
    explicit DiscNames(RunHost& host) : host_(host) {}

    DiscNameLookup locate(const FoundImage& image);

private:
    struct FileKey {
        std::uint64_t device;
        std::uint64_t inode;
        SectorLayout layout;
        std::uint64_t containerOpening;  // 0 for a file read as it is
        bool operator==(const FileKey&) const = default;
    };

    std::optional<DiscSectors> openDisc(const FoundImage& image, std::uint64_t fileSize) const;

    RunHost& host_;
    std::optional<FileKey> file_;
    std::optional<DiscSectors> disc_;
    std::optional<DiscFileIndex> index_;
};

} // namespace rastek::disc
