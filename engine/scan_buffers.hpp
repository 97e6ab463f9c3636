#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "data_source.hpp"
#include "tim_header.hpp"

namespace rastek {

// The memory of one engine call: the block that serves the search and the copying of images,
// the read-ahead window for lengths beyond the block, and the staging buffer of raw sectors.
struct ScanBuffers {
    std::span<std::uint8_t> block;
    std::span<std::uint8_t> lengths;
    std::span<std::uint8_t> sectors;
};

// Allocates all three at once, sized after the block; nothing when memory is short.
class ScanMemory {
public:
    explicit ScanMemory(std::size_t blockSize);
    bool allocated() const { return bytes_ != nullptr; }
    ScanBuffers buffers() const { return buffers_; }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    ScanBuffers buffers_;
};

// Second lengths that lie beyond the block are read through this window: one read serves every
// later candidate whose length falls inside it, instead of one read per candidate (a file full
// of headers whose first block claims more than the block holds would otherwise cost a read
// per candidate).
class ReadAheadWindow {
public:
    explicit ReadAheadWindow(std::span<std::uint8_t> buffer) : buffer_(buffer) {}

    // A new file: nothing read yet.
    void forget() { count_ = 0; }

    std::optional<std::uint32_t> readLe32At(DataSource& data, std::uint64_t position)
    {
        if (position < start_ || position + 4 > start_ + count_) {
            const ssize_t got = data.read(buffer_.data(), buffer_.size(), position);
            start_ = position;
            count_ = got > 0 ? std::size_t(got) : 0;
            if (count_ < 4) return std::nullopt;
        }
        return readLe32(buffer_.data() + (position - start_));
    }

private:
    std::span<std::uint8_t> buffer_;
    std::uint64_t start_ = 0;
    std::size_t count_ = 0;
};

} // namespace rastek
