#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rastek::discgen {

using Bytes = std::vector<std::uint8_t>;

// A file to lay out: its path on the disc without version ("DATA/CHARA.BIN") and its size.
struct IsoFileSpec {
    std::string path;
    std::uint64_t size;
};

// Where a file or directory of the laid-out image is: its ISO 9660 path ("/DATA/CHARA.BIN;1",
// "/DATA"), first sector, size, and the byte of the image where its directory record lies (in
// its parent's directory; 0 for the root).
struct IsoEntry {
    std::string isoPath;
    std::uint32_t lsn;
    std::uint32_t size;
    std::size_t recordAt;
};

// A minimal ISO 9660 image, laid out deterministically: sectors 0 to 15 the system area, 16 the
// primary volume descriptor, 17 the terminator, from 18 the two path tables (a sector each while
// they fit in one), then the directories level by level, then the files in the order given, each
// on a sector of its own. Directory records are written here; file contents are the caller's
// (see `files`). `emptyDirectories` ("A/B") are directories that hold no file.
class IsoLayout {
public:
    explicit IsoLayout(const std::vector<IsoFileSpec>& files,
                       const std::vector<std::string>& emptyDirectories = {});

    // The bytes of the sectors before the first file (system area to the last directory).
    Bytes& metadata() { return metadata_; }
    const Bytes& metadata() const { return metadata_; }
    std::uint32_t metadataSectors() const { return std::uint32_t(metadata_.size() / 2048); }
    std::uint32_t sectorCount() const { return sectorCount_; }
    // The files, in the order given.
    const std::vector<IsoEntry>& files() const { return files_; }
    const std::vector<IsoEntry>& directories() const { return directories_; }

    // The whole image, with the file contents given in the order of the files.
    Bytes image(const std::vector<Bytes>& contents) const;

private:
    Bytes metadata_;
    std::uint32_t sectorCount_ = 0;
    std::vector<IsoEntry> files_;
    std::vector<IsoEntry> directories_;
};

// Changes the extent (first sector and size) that the directory record at `recordAt` of an
// image's bytes names: for tests of damaged file systems.
void setRecordExtent(Bytes& image, std::size_t recordAt, std::uint32_t lsn, std::uint32_t size);
// Changes the file flags of the directory record at `recordAt` (0x80: not the file's last extent).
void setRecordFlags(Bytes& image, std::size_t recordAt, std::uint8_t flags);
// Changes the identifier of the directory record at `recordAt` to one of the same length.
void setRecordName(Bytes& image, std::size_t recordAt, const std::string& identifier);

} // namespace rastek::discgen
