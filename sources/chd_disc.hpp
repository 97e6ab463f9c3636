#pragma once

#include <cstdint>

#include "disc_container.hpp"
#include "platform/file_layer.hpp"

namespace rastek::sources {

// A CD in a CHD of version 5 (made by `chdman createcd`), read as the .bin that `chdman
// extractcd` writes: every track's frames one after the other, a frame's bytes as its type has
// them (2,352 raw, 2,048 or 2,336 cooked), without the frames that pad each track to a multiple
// of four, audio samples in the .bin's byte order. The file must stay open while the disc lives.
OpenedContainer openChd(FileLayer& files, int fd, std::uint64_t fileSize, const ContainerOptions& options);

} // namespace rastek::sources
