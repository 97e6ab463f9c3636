#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "platform/file_layer.hpp"

namespace rastek::decode {

// Reads of TIM files watched: counts them and their largest size; fails the read numbered
// `failing` with EIO.
class WatchedReads : public FileLayer {
public:
    ssize_t readAt(int fd, void* buffer, std::size_t count, std::uint64_t offset) override
    {
        largest = std::max(largest, count);
        if (++reads == failing) {
            errno = EIO;
            return -1;
        }
        return FileLayer::readAt(fd, buffer, count, offset);
    }
    int reads = 0;
    int failing = 0;
    std::size_t largest = 0;
};

} // namespace rastek::decode
