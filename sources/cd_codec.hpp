#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codecs.hpp"

namespace rastek::sources {

// The codecs of CD CHDs, by the tags of the header.
enum class CdCodec : std::uint8_t { None, Lzma, Deflate, Flac, Zstd };

// Nothing for a tag no CD codec has.
std::optional<CdCodec> cdCodecOf(std::uint32_t tag);

inline constexpr std::uint32_t kCdFrameBytes = 2448;  // a sector and its subchannel
inline constexpr std::uint32_t kCdSectorBytes = 2352;
inline constexpr std::uint32_t kCdSubcodeBytes = 96;

// Decodes one hunk of a CD CHD. A hunk of n frames is stored as its n sectors and its n subcodes
// apart: cdlz, cdzl and cdzs begin with a bit a frame (set where the sector's sync and parity were
// left out to be computed again) and the length of the sectors' stream, then the sectors' and the
// subcodes' streams; cdfl holds the sectors as 16-bit stereo samples in FLAC frames, the subcodes
// deflated after them.
class CdHunkCodec {
public:
    // Fills `hunk` (whole frames) from `stored`; false when the stream is damaged.
    bool decode(CdCodec codec, std::span<const std::uint8_t> stored, std::span<std::uint8_t> hunk);

    // What a worker holds for hunks of `hunkBytes`, its libraries' state included.
    static std::size_t memoryFor(std::size_t hunkBytes);

private:
    bool decodeStripped(CdCodec codec, std::span<const std::uint8_t> stored, std::span<std::uint8_t> hunk);
    bool decodeFlac(std::span<const std::uint8_t> stored, std::span<std::uint8_t> hunk);
    bool decodeStream(CdCodec codec, std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
    void interleave(std::size_t frames, std::span<std::uint8_t> hunk) const;

    Inflater inflater_;
    LzmaDecoder lzma_;
    ZstdDecoder zstd_;
    FlacDecoder flac_;
    std::vector<std::uint8_t> sectors_;
    std::vector<std::uint8_t> subcodes_;
};

} // namespace rastek::sources
