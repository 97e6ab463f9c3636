#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "read_ahead.hpp"

namespace rastek {

// The memory of one engine call: the block that serves the search and the copying of images (in
// the first of two buffers that the block and the next one take in turn), the read-ahead windows
// and room for the records of one block beyond it, the staging buffer of raw sectors, and the
// lenient test's look ahead for regular headers.
struct ScanBuffers {
    std::span<std::uint8_t> block;
    std::array<std::span<std::uint8_t>, 2> blocks;
    std::span<std::uint8_t> lengths;
    std::span<ReadAhead::Entry> ahead;
    std::span<std::uint64_t> sortKeys;
    std::span<std::uint8_t> sectors;
    std::span<std::uint8_t> lookout;
};

// Allocates them at once, sized after the block; nothing when memory is short.
class ScanMemory {
public:
    explicit ScanMemory(std::size_t blockSize);
    bool allocated() const { return sortKeys_ != nullptr; }
    ScanBuffers buffers() const { return buffers_; }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::unique_ptr<ReadAhead::Entry[]> entries_;
    std::unique_ptr<std::uint64_t[]> sortKeys_;
    ScanBuffers buffers_;
};

} // namespace rastek
