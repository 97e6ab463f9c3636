#pragma once

#include <cstddef>
#include <cstdint>

#include "sources/data_source.hpp"
#include "platform/file_layer.hpp"

namespace rastek::sources {

// True when all `count` bytes at `offset` were read.
inline bool readExactly(FileLayer& files, int fd, std::uint8_t* buffer, std::size_t count, std::uint64_t offset)
{
    return readFully(files, fd, buffer, count, offset) == ssize_t(count);
}

} // namespace rastek::sources
