#pragma once

#include <cstdint>

#include "disc_container.hpp"
#include "platform/file_layer.hpp"

namespace rastek::sources {

// A PlayStation disc packed for the PSP (EBOOT.PBP): the disc image of DATA.PSAR (`PSISOIMG0000`,
// or several of them after `PSTITLEIMG000000`), each a container of its own, read as the raw
// sectors of its blocks of 16. An encrypted one (as a store sells it) is refused. The file must
// stay open while its discs live.
OpenedContainer openPbp(FileLayer& files, int fd, std::uint64_t fileSize, const ContainerOptions& options);

} // namespace rastek::sources
