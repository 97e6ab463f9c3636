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

// The header test runs for every candidate of every file: it is defined here, in the header, so
// that the scanner's loop inlines it.
namespace tim_detail {

inline constexpr std::uint64_t kMinDirectTotal = 22;   // more than 21: width and height at least 1
inline constexpr std::uint64_t kMinIndexedTotal = 34;  // more than 33

inline bool headerBytesPass(const std::uint8_t* h, ExtractFlags flags)
{
    if (h[0] != 0x10) return false;
    if (h[1] != 0 && !(flags & OPTUCV)) return false;
    if (h[2] != 0 && !(flags & OPTUCI)) return false;
    if (h[5] != 0 || h[6] != 0) return false;
    return h[7] == 0 || (flags & OPTUCF);
}

// Modes 2 and 3: the first block is the pixel block, W x H units of the width field.
// A 24-bit image's width field counts 16-bit units, so its block holds 2 x W x H bytes; blocks
// of 3 x W x H bytes are accepted as well.
inline bool directLengthMatches(std::uint8_t mode, std::uint32_t length1, const std::uint8_t* h)
{
    if (length1 < 12) return false;
    const std::uint64_t pixels = std::uint64_t(readLe16(h + 16)) * readLe16(h + 18);
    const std::uint64_t data = length1 - 12u;
    if (mode == 2) return data == 2 * pixels;
    return data == 3 * pixels || data == 2 * pixels;
}

// Modes 8 and 9: the first block is the colour table, whole tables of 16 or 256 colours.
inline bool colourTableLengthMatches(std::uint8_t mode, std::uint32_t length1)
{
    if (mode == 9) return length1 >= 524 && (length1 - 12u) % 512 == 0;
    return length1 >= 44 && (length1 - 12u) % 32 == 0;
}

} // namespace tim_detail

__attribute__((always_inline)) inline HeaderVerdict judgeTimHeader(const std::uint8_t* h, std::uint64_t offset,
                                    std::uint64_t fileSize, ExtractFlags flags)
{
    using namespace tim_detail;
    if (!headerBytesPass(h, flags)) return {};
    const std::uint8_t mode = h[4];
    const std::uint32_t length1 = readLe32(h + 8);
    switch (mode) {
    case 2:
    case 3:
        if (!directLengthMatches(mode, length1, h)) return {};
        if (std::uint64_t(length1) + 8 < kMinDirectTotal) return {};
        return {HeaderVerdict::Kind::Complete, mode, length1};
    case 8:
    case 9:
        if (!colourTableLengthMatches(mode, length1)) return {};
        if (offset + length1 + 12 > fileSize) return {};
        return {HeaderVerdict::Kind::NeedsL2, mode, length1};
    default:
        return {};
    }
}

// The tests that follow the lengths: L2 (indexed modes), the size ceiling, the file's end.
inline std::optional<TimImage> finishTimTest(const HeaderVerdict& verdict,
                                             std::optional<std::uint32_t> length2,
                                             std::uint64_t offset, std::uint64_t fileSize,
                                             ExtractFlags flags, std::uint64_t skipBytes)
{
    using namespace tim_detail;
    std::uint64_t total = std::uint64_t(verdict.length1) + 8;
    if (verdict.kind == HeaderVerdict::Kind::NeedsL2) {
        if (!length2) return std::nullopt;
        const std::uint32_t unit = verdict.mode == 9 ? 2 : 4;
        if ((*length2 & (unit - 1)) != 0) return std::nullopt;
        total += *length2;
        if (total < kMinIndexedTotal) return std::nullopt;
    }
    if ((flags & OPTSS) && total >= skipBytes) return std::nullopt;
    if (offset > fileSize || total > fileSize - offset) return std::nullopt;
    return TimImage{total, verdict.mode};
}

// Whether the regular test could accept an image at `offset`, judged from its 20 header bytes
// alone: every test passes that does not need the second length, whose value is not looked at.
// Returns how far the data must reach for that (the image's end for direct colour, the second
// length's end for the modes with colour tables), or nothing when a test already fails.
inline std::optional<std::uint64_t> regularTestReach(const std::uint8_t* header,
                                                     std::uint64_t offset, std::uint64_t fileSize,
                                                     ExtractFlags flags, std::uint64_t skipBytes)
{
    const HeaderVerdict verdict = judgeTimHeader(header, offset, fileSize, flags);
    if (verdict.kind == HeaderVerdict::Kind::Reject) return std::nullopt;
    if (verdict.kind == HeaderVerdict::Kind::NeedsL2) return offset + 8 + verdict.length1 + 4;
    const std::optional<TimImage> image =
        finishTimTest(verdict, std::nullopt, offset, fileSize, flags, skipBytes);
    if (!image) return std::nullopt;
    return offset + image->length;
}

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
