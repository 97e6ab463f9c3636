#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace rastek {

// Calls `write(data, count)` (a write(2)-like call) until all `count` bytes are written, going
// on after partial writes and EINTR; false with errno when a write fails or writes nothing
// (ENOSPC then).
template <class Write>
bool writeFully(Write&& write, const void* data, std::size_t count)
{
    auto* bytes = static_cast<const std::uint8_t*>(data);
    while (count > 0) {
        const ssize_t written = write(bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            return false;
        }
        bytes += written;
        count -= std::size_t(written);
    }
    return true;
}

} // namespace rastek
