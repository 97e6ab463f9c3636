#include "recorded_bytes.hpp"

#include <cerrno>
#include <sys/stat.h>

#include "source_image.hpp"

namespace rastek::putback {
namespace {

using Outcome = SourceBytes::Outcome;

// The image's bytes through the stretches that hold them, found as the search and the put-back
// find them.
Outcome readImage(FileLayer& files, int fd, const RecordedImage& image, std::vector<std::uint8_t>& bytes, int& error)
{
    const std::int64_t size = files.sizeOf(fd);
    if (size < 0) {
        error = errno;
        return Outcome::Unreadable;
    }
    SourceImage place(files, fd, std::uint64_t(size), image.layout, image.offset, image.length);
    if (!place.isHeld()) return Outcome::NotThere;
    bytes.resize(image.length);
    if (place.read(0, bytes.data(), bytes.size())) return Outcome::Read;
    error = errno;
    return Outcome::Unreadable;
}

} // namespace

SourceBytes readRecordedBytes(const RecordedImage& image, FileLayer& files)
{
    SourceBytes result;
    if (image.length > kLongestImageReadWhole) {
        result.outcome = Outcome::NotThere;
        return result;
    }
    // A device, a FIFO or a socket that a record names is never opened: reading it can block, or
    // take what the device holds.
    struct stat info {};
    if (::stat(image.source.path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        result.outcome = Outcome::NotThere;
        return result;
    }
    const int fd = files.openForReading(image.source.path.c_str());
    if (fd < 0) {
        result.outcome = errno == ENOENT ? Outcome::Missing : Outcome::Unreadable;
        result.error = errno;
        return result;
    }
    result.outcome = readImage(files, fd, image, result.bytes, result.error);
    files.close(fd);
    if (result.outcome != Outcome::Read) result.bytes.clear();
    return result;
}

} // namespace rastek::putback
