#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/image_sink.hpp"
#include "engine/sector_layout.hpp"

namespace rastek::disc {

// Which file of a disc's ISO 9660 file system holds a byte, and where in that file.
struct DiscFileLocation {
    std::string path;      // as the file system names it: "/DATA/CHARA.BIN;1"
    std::uint64_t offset;  // from the file's first byte
};

// The files of the ISO 9660 file system in a disc image (plain 2,048-byte sectors or raw
// sectors), read with libiso9660, for looking up which file holds an offset of the image file.
// A file without a file system, or with a damaged one, gives the names it can: none, or those
// of the directories that could be read.
class DiscFileIndex {
public:
    // Reads the file system of the image file at `path`, read as `layout`.
    static DiscFileIndex read(const std::string& path, SectorLayout layout);

    // The disc file that holds the byte at `fileOffset` of the image file, if any.
    std::optional<DiscFileLocation> locate(std::uint64_t fileOffset) const;

    bool empty() const { return files_.empty(); }

private:
    struct Extent {
        std::uint64_t discByte;  // sector number x 2,048
        std::uint64_t size;
        std::string path;
    };

    SectorLayout layout_ = SectorLayout::Plain;
    std::uint32_t userData_ = 0;  // where a sector's user data begins
    std::vector<Extent> files_;   // by first byte
};

// The disc-file names of found images, for a listing: the index of the image file met last is
// kept, so a file's file system is read once, at its first image. The image's file is opened
// by its name in the current directory, as the engine lists it.
class DiscNames {
public:
    std::optional<DiscFileLocation> locate(const FoundImage& image);

private:
    std::optional<std::pair<std::uint64_t, std::uint64_t>> file_;  // device and inode
    DiscFileIndex index_;
};

} // namespace rastek::disc
