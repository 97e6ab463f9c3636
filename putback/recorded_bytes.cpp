#include "recorded_bytes.hpp"

#include <algorithm>
#include <cerrno>

#include "engine/data_source.hpp"
#include "engine/sector_layout.hpp"

namespace rastek::putback {
namespace {

using Outcome = SourceBytes::Outcome;

// No image is longer: the largest fills the video memory (1 MiB) and a colour table block.
constexpr std::uint64_t kLongestImage = 16 * 1024 * 1024;

struct Reader {
    FileLayer& files;
    int fd;
    SectorLayout layout;

    // Copies the image's bytes, from `offset` in the file on, sector by sector through the data
    // sectors; the sectors without data between them are passed over.
    Outcome readSectors(std::uint64_t offset, std::vector<std::uint8_t>& bytes, int& error) const
    {
        const std::uint32_t size = sectorSize(layout);
        std::vector<std::uint8_t> sector(size);
        std::uint64_t index = offset / size;
        auto within = std::uint32_t(offset % size);
        bool first = true;
        for (std::size_t done = 0; done < bytes.size(); ++index) {
            const ssize_t got = readFully(files, fd, sector.data(), size, index * size);
            if (got < 0) {
                error = errno;
                return Outcome::Unreadable;
            }
            if (got == 0) return Outcome::NotThere;
            const auto start = userDataStart(layout, sector.data(), std::size_t(got));
            if (!start || std::size_t(got) <= *start) {
                if (first) return Outcome::NotThere;
                continue;
            }
            const std::size_t end = std::min<std::size_t>(*start + kSectorUserData, std::size_t(got));
            std::size_t from = *start;
            if (first) {
                if (within < *start || within >= end) return Outcome::NotThere;
                from = within;
                first = false;
            }
            const std::size_t n = std::min(end - from, bytes.size() - done);
            std::copy_n(sector.data() + from, n, bytes.data() + done);
            done += n;
            // A data sector cut short is the last one of the file.
            if (done < bytes.size() && end < *start + kSectorUserData) return Outcome::NotThere;
        }
        return Outcome::Read;
    }
};

} // namespace

SourceBytes readRecordedBytes(const RecordedImage& image, FileLayer& files)
{
    SourceBytes result;
    if (image.length > kLongestImage) {
        result.outcome = Outcome::NotThere;
        return result;
    }
    const int fd = files.openForReading(image.source.path.c_str());
    if (fd < 0) {
        result.outcome = errno == ENOENT ? Outcome::Missing : Outcome::Unreadable;
        result.error = errno;
        return result;
    }
    result.bytes.resize(image.length);
    if (image.layout == SectorLayout::Plain) {
        const ssize_t got = readFully(files, fd, result.bytes.data(), result.bytes.size(), image.offset);
        if (got < 0) {
            result.outcome = Outcome::Unreadable;
            result.error = errno;
        } else if (std::size_t(got) < result.bytes.size()) {
            result.outcome = Outcome::NotThere;
        }
    } else {
        result.outcome = Reader{files, fd, image.layout}.readSectors(image.offset, result.bytes, result.error);
    }
    files.close(fd);
    if (result.outcome != Outcome::Read) result.bytes.clear();
    return result;
}

} // namespace rastek::putback
