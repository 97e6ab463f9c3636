#pragma once

// What the container fuzz targets share: the input as a file in memory, opened as the container
// its magic names, and read as the engine would: in large pieces from the start, a few bytes far
// ahead, the damage of what was read. Either the container is refused with a reason or it gives
// discs; every read stays within what was asked and the decoded disc; nothing crashes or hangs.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sources/open_container.hpp"

namespace rastek::fuzz {

inline void require(bool condition)
{
    if (!condition) std::abort();
}

class MemoryFile final : public FileLayer {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::int64_t sizeOf(int) override { return std::int64_t(size_); }
    ssize_t readAt(int, void* buffer, std::size_t count, std::uint64_t offset) override
    {
        if (offset >= size_) return 0;
        const std::size_t n = std::min<std::uint64_t>(count, size_ - offset);
        std::memcpy(buffer, data_ + offset, n);
        return ssize_t(n);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// The decoded bytes read at most, so that a disc that decodes to gigabytes from a few bytes costs
// the fuzzer no more than a real one.
inline constexpr std::uint64_t kReadAtMost = std::uint64_t(8) << 20;

inline void exerciseContainer(const std::uint8_t* data, std::size_t size)
{
    const auto kind = sources::recognizeContainer(std::span(data, size));
    if (!kind) return;
    MemoryFile file(data, size);
    // The first byte after the magic picks the threads, so that both paths run.
    const unsigned threads = size > 8 && data[8] % 2 == 1 ? 3 : 1;
    sources::OpenedContainer opened = sources::openContainer(file, 0, size, *kind, {threads});
    require(opened.discs.empty() != opened.refusal.empty());
    std::vector<std::uint8_t> buffer(std::size_t(1) << 20);
    for (auto& disc : opened.discs) {
        const std::uint64_t decoded = disc->decodedSize();
        for (const sources::DiscTrack& track : disc->tracks()) require(track.begin + track.length <= decoded);
        const std::uint64_t end = std::min(decoded, kReadAtMost);
        for (std::uint64_t at = 0; at < end;) {
            const ssize_t got = disc->read(buffer.data(), buffer.size(), at);
            require(got <= ssize_t(buffer.size()));
            if (got <= 0) break;
            at += std::uint64_t(got);
        }
        for (std::uint64_t at = decoded / 3; at < decoded; at += decoded / 5 + 1) {
            std::uint8_t record[12];
            require(disc->read(record, sizeof record, at) <= ssize_t(sizeof record));
        }
        require(disc->read(buffer.data(), 16, decoded) == 0);
        const sources::DamagedSectors damage = disc->damageIn(0, end);
        require(damage.first.size() <= sources::DamagedSectors::kNamed && damage.first.size() <= damage.count);
        require(disc->fileDone() <= disc->fileSize());
    }
}

} // namespace rastek::fuzz
