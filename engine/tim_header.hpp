#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "extract_flags.hpp"

namespace rastek {

inline constexpr std::size_t kTimHeaderSize = 20;

inline std::uint32_t readLe32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline std::uint16_t readLe16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

// The scanner's search criterion: byte 0 is 0x10, bytes 1 and 2 are zero unless their switch
// drops the test. Only the `available` bytes at `p` (at least one) are looked at.
inline bool passesQuickTest(const std::uint8_t* p, std::size_t available, ExtractFlags flags)
{
    if (p[0] != 0x10) return false;
    if (available > 1 && p[1] != 0 && !(flags & OPTUCV)) return false;
    if (available > 2 && p[2] != 0 && !(flags & OPTUCI)) return false;
    return true;
}

struct TimImage {
    std::uint64_t length = 0;
    std::uint8_t mode = 0;
};

// What the 20 header bytes alone decide. The indexed modes (8 and 9) also need L2, the pixel
// block's length, which lies right after the colour table block at offset + 8 + length1.
struct HeaderVerdict {
    enum class Kind { Reject, Complete, NeedsL2 };
    Kind kind = Kind::Reject;
    std::uint8_t mode = 0;
    std::uint32_t length1 = 0;
};

HeaderVerdict judgeTimHeader(const std::uint8_t* header, std::uint64_t offset,
                             std::uint64_t fileSize, ExtractFlags flags);

// The tests that follow the lengths: L2 (indexed modes), the size ceiling, the file's end.
std::optional<TimImage> finishTimTest(const HeaderVerdict& verdict,
                                      std::optional<std::uint32_t> length2, std::uint64_t offset,
                                      std::uint64_t fileSize, ExtractFlags flags,
                                      std::uint64_t skipBytes);

// Decides whether an image begins at `offset` of a file of `fileSize` bytes, given its 20 header
// bytes, and if so how long it is. `readL2(position)` returns the little-endian 32-bit number at
// that absolute position, or nothing when it can't be read; it is called only for modes 8 and 9
// and only when the number lies inside the file.
template <class ReadL2>
std::optional<TimImage> TestTimHeader(const std::uint8_t* header, std::uint64_t offset,
                                      std::uint64_t fileSize, ReadL2&& readL2, ExtractFlags flags,
                                      std::uint64_t skipBytes)
{
    const HeaderVerdict verdict = judgeTimHeader(header, offset, fileSize, flags);
    if (verdict.kind == HeaderVerdict::Kind::Reject) return std::nullopt;
    std::optional<std::uint32_t> length2;
    if (verdict.kind == HeaderVerdict::Kind::NeedsL2) {
        length2 = readL2(offset + 8 + verdict.length1);
        if (!length2) return std::nullopt;
    }
    return finishTimTest(verdict, length2, offset, fileSize, flags, skipBytes);
}

} // namespace rastek
