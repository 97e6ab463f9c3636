#pragma once

// Images whose colour table the game uploads apart: flag word 0 (4-bit pixels) or 1 (8-bit
// pixels), and after it one pixel block, no colour table. Their header is only the identifier
// word, the flag word and the pixel block's length and rectangle, bytes that tables of small
// numbers imitate easily; so besides the length rule of a direct-colour image's pixel block
// (12 + 2 x W x H bytes, within the lenient padding where the lenient test is on) the rules
// that every real image obeys must hold too: the whole identifier word is 0x10, the flag word
// is exactly 0 or 1, and the rectangle is not empty and lies inside the console's video memory.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "lenient_header.hpp"
#include "tim_header.hpp"

namespace rastek {

// The console's video memory: 1024 16-bit units wide, 512 rows high.
inline constexpr std::uint32_t kVramWidth = 1024;
inline constexpr std::uint32_t kVramHeight = 512;

// The candidate search's part: the mode byte is 0 or 1 and the two flag bytes after it zero.
inline bool mayBeClutless(const std::uint8_t* p)
{
    return isClutlessMode(p[4]) && p[5] == 0 && p[6] == 0;
}

// Each rule of the test, in the order it is applied; the benchmark counts what each turns away.
enum class ClutlessRule {
    Taken,
    HeaderBytes,  // identifier word 0x10 (the switches of bytes 1 and 2 apply), flag word 0 or 1
    Length,       // the length field is the rectangle's bytes (lenient: plus up to 3 of padding)
    EmptyRectangle,
    OutsideVram,
    SizeCeiling,
    PastTheEnd,   // the image reaches past the data's end
};

struct ClutlessVerdict {
    ClutlessRule rule = ClutlessRule::HeaderBytes;
    std::uint64_t length = 0;  // the image's total length where it is taken
};

inline bool rectangleInVram(const BlockHeader& block)
{
    return block.width != 0 && block.height != 0 && block.x + std::uint32_t(block.width) <= kVramWidth &&
           block.y + std::uint32_t(block.height) <= kVramHeight;
}

// The test of the 20 header bytes `h` of a candidate at `offset`, in data of `sizeLimit` bytes.
inline ClutlessVerdict judgeClutlessHeader(const std::uint8_t* h, std::uint64_t offset,
                                           std::uint64_t sizeLimit, ExtractFlags flags,
                                           std::uint64_t skipBytes, Recognition recognition)
{
    if (!tim_detail::headerBytesPass(h, flags) || h[3] != 0 || !isClutlessMode(h[4])) return {};
    const BlockHeader pixels = readBlockHeader(h + 8);
    const bool lengthMatches = recognition == Recognition::Lenient
                                   ? lengthCovers(h[4], pixels)
                                   : pixels.length == rectangleBytes(pixels);
    if (!lengthMatches) return {ClutlessRule::Length};
    if (pixels.width == 0 || pixels.height == 0) return {ClutlessRule::EmptyRectangle};
    if (!rectangleInVram(pixels)) return {ClutlessRule::OutsideVram};
    const std::uint64_t total = 8 + std::uint64_t(pixels.length);
    if ((flags & OPTSS) && total >= skipBytes) return {ClutlessRule::SizeCeiling};
    if (offset > sizeLimit || total > sizeLimit - offset) return {ClutlessRule::PastTheEnd};
    return {ClutlessRule::Taken, total};
}

inline std::optional<TimImage> testClutlessHeader(const std::uint8_t* h, std::uint64_t offset,
                                                  std::uint64_t sizeLimit, ExtractFlags flags,
                                                  std::uint64_t skipBytes, Recognition recognition)
{
    const ClutlessVerdict verdict = judgeClutlessHeader(h, offset, sizeLimit, flags, skipBytes, recognition);
    if (verdict.rule != ClutlessRule::Taken) return std::nullopt;
    return TimImage{verdict.length, h[4]};
}

} // namespace rastek
