#include "tim_header.hpp"

namespace rastek {
namespace {

using Kind = HeaderVerdict::Kind;

constexpr std::uint64_t kMinDirectTotal = 22;   // more than 21: width and height at least 1
constexpr std::uint64_t kMinIndexedTotal = 34;  // more than 33

bool headerBytesPass(const std::uint8_t* h, ExtractFlags flags)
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
bool directLengthMatches(std::uint8_t mode, std::uint32_t length1, const std::uint8_t* h)
{
    if (length1 < 12) return false;
    const std::uint64_t pixels = std::uint64_t(readLe16(h + 16)) * readLe16(h + 18);
    const std::uint64_t data = length1 - 12u;
    if (mode == 2) return data == 2 * pixels;
    return data == 3 * pixels || data == 2 * pixels;
}

// Modes 8 and 9: the first block is the colour table, whole tables of 16 or 256 colours.
bool colourTableLengthMatches(std::uint8_t mode, std::uint32_t length1)
{
    if (mode == 9) return length1 >= 524 && (length1 - 12u) % 512 == 0;
    return length1 >= 44 && (length1 - 12u) % 32 == 0;
}

} // namespace

HeaderVerdict judgeTimHeader(const std::uint8_t* h, std::uint64_t offset, std::uint64_t fileSize,
                             ExtractFlags flags)
{
    if (!headerBytesPass(h, flags)) return {};
    const std::uint8_t mode = h[4];
    const std::uint32_t length1 = readLe32(h + 8);
    switch (mode) {
    case 2:
    case 3:
        if (!directLengthMatches(mode, length1, h)) return {};
        if (std::uint64_t(length1) + 8 < kMinDirectTotal) return {};
        return {Kind::Complete, mode, length1};
    case 8:
    case 9:
        if (!colourTableLengthMatches(mode, length1)) return {};
        if (offset + length1 + 12 > fileSize) return {};
        return {Kind::NeedsL2, mode, length1};
    default:
        return {};
    }
}

std::optional<TimImage> finishTimTest(const HeaderVerdict& verdict,
                                      std::optional<std::uint32_t> length2, std::uint64_t offset,
                                      std::uint64_t fileSize, ExtractFlags flags,
                                      std::uint64_t skipBytes)
{
    std::uint64_t total = std::uint64_t(verdict.length1) + 8;
    if (verdict.kind == Kind::NeedsL2) {
        if (!length2) return std::nullopt;
        const std::uint32_t unit = verdict.mode == 9 ? 2 : 4;
        if (*length2 % unit != 0) return std::nullopt;
        total += *length2;
        if (total < kMinIndexedTotal) return std::nullopt;
    }
    if ((flags & OPTSS) && total >= skipBytes) return std::nullopt;
    if (offset > fileSize || total > fileSize - offset) return std::nullopt;
    return TimImage{total, verdict.mode};
}

} // namespace rastek
