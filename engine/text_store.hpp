#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace rastek {

// Texts kept for the whole of a run (paths, file names), each reached by a 4-byte reference:
// their bytes and a terminating NUL, back to back in chunks of 64 KiB, so that a text costs
// its length plus one byte and the store never copies what it holds. Texts hold no NUL (paths
// and file names can't). A text longer than a chunk gets a chunk of its own.
class TextStore {
public:
    using Ref = std::uint32_t;
    // No text: never returned by add().
    static constexpr Ref kNone = 0xFFFFFFFF;

    // Keeps a copy of `text`. Beyond 65,535 chunks (4 GiB of texts) it throws std::bad_alloc.
    Ref add(std::string_view text);
    std::string_view at(Ref ref) const;

    // The memory the texts take.
    std::size_t bytes() const { return bytes_; }

private:
    static constexpr unsigned kOffsetBits = 16;
    static constexpr std::size_t kChunkSize = std::size_t(1) << kOffsetBits;

    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t used_ = kChunkSize;  // of the last chunk
    std::size_t bytes_ = 0;
};

} // namespace rastek
