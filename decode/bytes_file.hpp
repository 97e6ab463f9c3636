#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/file_layer.hpp"

namespace rastek::decode {

// An image's bytes in memory as a file that any name opens: so that a TimFile reads an image
// found inside a larger file as it reads a file of its own.
class BytesFile final : public FileLayer {
public:
    explicit BytesFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    int openForReading(const char*) override { return kFd; }
    std::int64_t sizeOf(int) override { return std::int64_t(bytes_.size()); }
    ssize_t readAt(int, void* buffer, std::size_t count, std::uint64_t offset) override
    {
        if (offset >= bytes_.size()) return 0;
        const std::size_t n = std::min<std::uint64_t>(count, bytes_.size() - offset);
        std::memcpy(buffer, bytes_.data() + offset, n);
        return ssize_t(n);
    }
    int close(int) override { return 0; }

private:
    static constexpr int kFd = 1000;
    std::vector<std::uint8_t> bytes_;
};

} // namespace rastek::decode
