/*
 * Gathers partial reads into one full read for PlainFile::read.
 */
#include "data_source.hpp"

namespace rastek {

ssize_t readFully(FileLayer& files, int fd, std::uint8_t* buffer, std::size_t count,
                  std::uint64_t offset)
{
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = files.readAt(fd, buffer + got, count - got, offset + got);
        // Bytes already in outrank a later error, which goes unreported by this call.
        if (n < 0) return got > 0 ? ssize_t(got) : n;
        if (n == 0) break;
        got += std::size_t(n);
    }
    return ssize_t(got);
}

} // namespace rastek
