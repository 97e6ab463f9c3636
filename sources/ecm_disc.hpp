#pragma once

#include <cstdint>

#include "disc_container.hpp"
#include "platform/file_layer.hpp"

namespace rastek::sources {

// A raw disc image stored as ECM records, read as the image it restores. One pass over the
// records at opening notes where each run of decoded bytes (a block) begins, so that a block
// anywhere is decoded from its own place on. The decoded image's layout is recognised as any
// file's is. The file must stay open while the disc lives.
OpenedContainer openEcm(FileLayer& files, int fd, std::uint64_t fileSize, const ContainerOptions& options);

} // namespace rastek::sources
