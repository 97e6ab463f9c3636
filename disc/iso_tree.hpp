#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "disc_sectors.hpp"

namespace rastek::disc {

// Where a name lies in IsoTree's store of names.
struct NameRef {
    std::uint32_t at = 0;
    std::uint32_t length = 0;
};

// One extent of a disc file. A multi-extent file has several, each with its place in the file.
struct FileExtent {
    std::uint64_t fileOffset;  // where in the file the extent begins
    std::uint32_t lsn;         // the extent's first sector
    std::uint32_t size;
    std::uint32_t directory;   // the directory that lists the file
    NameRef name;

    std::uint64_t begin() const { return std::uint64_t(lsn) * kDiscSector; }  // on the disc
    std::uint64_t end() const { return begin() + size; }
};

// How much of a file system the walk reads: enough for any real disc (tens of thousands of
// files); a hostile one costs at most this much time and memory.
struct IsoTreeLimits {
    std::uint32_t entries = 100'000;            // directories, and files that hold bytes
    std::uint64_t directoryData = 32ull << 20;  // bytes of directories read in all
    std::uint32_t directorySize = 16u << 20;    // bytes of one directory
    std::uint32_t nameLength = 1024;            // bytes of a Rock Ridge name
    std::uint32_t nameBytes = 8u << 20;         // bytes of all names kept
};

// The files of a disc's ISO 9660 file system, found by one walk over its directory tree: each
// directory read once, by its place on the disc, its records in their order and each
// subdirectory's files before the records after it. Rock Ridge names are used where the disc
// has them (long ones from their continuation areas too), and directories that Rock Ridge moved
// are listed where they belong. A damaged file system gives the names it can; where a limit is
// reached (too many files, too much directory data) the walk stops and says so in `notices`.
class IsoTree {
public:
    // `cancelled` is asked before each directory sector is read; when it says yes the walk ends.
    static IsoTree walk(const DiscSectors& disc, const std::function<bool()>& cancelled,
                        const IsoTreeLimits& limits = {});

    // The extents that hold bytes, in the order of the walk.
    const std::deque<FileExtent>& files() const { return files_; }
    std::string pathOf(const FileExtent& file) const;  // "/DATA/CHARA.BIN;1"
    bool cancelled() const { return cancelled_; }
    const std::vector<std::string>& notices() const { return notices_; }

private:
    friend class TreeWalker;

    struct Directory {
        std::uint32_t parent;
        NameRef name;
    };

    NameRef addName(std::string_view name);
    std::string_view nameOf(NameRef ref) const { return std::string_view(names_).substr(ref.at, ref.length); }
    void notice(const std::string& text);

    std::string names_;
    std::vector<Directory> directories_;
    std::deque<FileExtent> files_;  // grows without copying what it holds
    std::vector<std::string> notices_;
    bool cancelled_ = false;
};

} // namespace rastek::disc
