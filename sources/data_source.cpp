/*
 * Reads a plain file's bytes by offset and gets past places that fail to read. PlainFile::read
 * goes through readFully and keeps the spot and error of a failure; resumeAfterFailure then probes
 * with direct reads and clears that spot.
 */
#include "data_source.hpp"

#include <cerrno>

namespace rastek {

ssize_t readFully(FileLayer& files, int fd, std::uint8_t* buffer, std::size_t count,
                  std::uint64_t offset, int* error)
{
    if (error) *error = 0;
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = files.readAt(fd, buffer + got, count - got, offset + got);
        if (n < 0) {
            if (error) *error = errno;
            // Bytes read before the failure are still handed over, and -1 comes back only when
            // there were none: a partial failure shows in `error` alone.
            return got > 0 ? ssize_t(got) : n;
        }
        if (n == 0) break;
        got += std::size_t(n);
    }
    return ssize_t(got);
}

// A read that stopped short for an error makes the next read from there fail at once: a failing
// drive may take seconds to say so again.
ssize_t PlainFile::read(std::uint8_t* buffer, std::size_t count, std::uint64_t offset)
{
    if (offset >= size_) return 0;
    if (offset == failedAt_) {
        errno = failedError_;
        return -1;
    }
    int error = 0;
    const ssize_t got = readFully(files_, fd_, buffer, std::size_t(std::min<std::uint64_t>(count, size_ - offset)),
                                  offset, &error);
    if (error != 0) {
        failedAt_ = got > 0 ? offset + std::uint64_t(got) : offset;
        failedError_ = error;
    }
    return got;
}

DataSource::Resumption PlainFile::resumeAfterFailure(std::uint64_t offset)
{
    const int error = failedError_;
    std::uint8_t probe[kProbeUnit];
    const auto readable = [&](std::uint64_t position) {
        return files_.readAt(fd_, probe, std::size_t(std::min<std::uint64_t>(kProbeUnit, size_ - position)), position) > 0;
    };
    const std::uint64_t resume = findReadable(readable, offset, size_, kProbeStep, kProbeUnit);
    // With the spot cleared, the next read at that offset asks the system again instead of
    // repeating the old error.
    failedAt_ = kNone;
    return {resume, {offset, resume - offset, error}};
}

} // namespace rastek
