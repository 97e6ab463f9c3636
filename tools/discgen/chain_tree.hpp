#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "iso_layout.hpp"

namespace rastek::discgen {

// A directory tree that is cheap to store and costly to list by path: a chain of directories
// (C00/C01/...), each holding empty files (sorted before the next directory) enough for about `chainDirectoryBytes` of directory
// records, the last holding `leafDirectories` empty directories with names of one to three
// characters, and in the last of those the file IMAGE.TIM of `imageSize` bytes. Listing every
// directory by its path from the root reads the whole chain once per directory.
struct ChainTree {
    std::vector<IsoFileSpec> files;  // IMAGE.TIM first, then the empty files
    std::vector<std::string> emptyDirectories;
    std::string imageIsoPath;        // "/C00/.../XYZ/IMAGE.TIM;1"
};

ChainTree chainTree(int chainDirectories, std::size_t chainDirectoryBytes, int leafDirectories,
                    std::uint64_t imageSize);

} // namespace rastek::discgen
