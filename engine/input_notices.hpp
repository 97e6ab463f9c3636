#pragma once

#include <cstdint>
#include <string>

#include "sources/unreadable_stretch.hpp"

namespace rastek {

// What the user is told of input that could not be read or searched; the command line and the
// window say the same.

// What to tell the user of a stretch passed over in the file shown as `path`: "game.bin: 4096
// bytes at 10485760 can't be read (Input/output error); the search went on after them".
std::string unreadableNotice(const std::string& path, const UnreadableStretch& stretch);

// What to tell the user of an image left out because its bytes could not all be read (the read
// at `errorOffset` of the file failed with `error`): "game.bin: the image at 10480000 (20000
// bytes) can't be read whole (Input/output error at 10485760); left out".
std::string unreadImageNotice(const std::string& path, std::uint64_t imageOffset,
                              std::uint64_t imageLength, std::uint64_t errorOffset, int error);

// What to tell the user of a directory of the walk that vanished before it was entered: "DIR:
// not searched: the directory vanished during the walk".
std::string vanishedDirectoryNotice(const std::string& directory);

} // namespace rastek
