#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "disc_container.hpp"

namespace rastek::sources {

inline constexpr std::size_t kChdHeaderBytes = 124;  // version 5
// Larger hunks than any CD CHD has; a hunk of more is refused, so that a few fit in memory.
inline constexpr std::uint32_t kMaxHunkBytes = 1u << 20;
// More frames than any CD holds (an hour and a half would be 405,000).
inline constexpr std::uint64_t kMaxFrames = 1u << 20;

// The header of a version 5 CHD.
struct ChdHeader {
    std::array<std::uint32_t, 4> codecs{};  // tags, 0 for none
    std::uint64_t logicalBytes = 0;
    std::uint64_t mapOffset = 0;
    std::uint64_t metadataOffset = 0;
    std::uint32_t hunkBytes = 0;
    std::uint32_t unitBytes = 0;
    bool compressedMap() const { return codecs[0] != 0; }
};

// The header from the file's first bytes, or why it is not read: another version, a parent CHD,
// hunks of an impossible size.
std::variant<ChdHeader, std::string> parseChdHeader(std::span<const std::uint8_t> bytes);

// One track as the CHD's track list gives it.
struct ChdTrack {
    unsigned number = 0;
    // By its type: MODE1_RAW, MODE2_RAW, MODE1, MODE2_FORM1, MODE2, MODE2_FORM2, MODE2_FORM_MIX, AUDIO.
    TrackFormat format = TrackFormat::Unknown;
    std::uint64_t frames = 0;
    std::uint32_t dataBytes = 0;  // a frame's bytes of the track's type
};

// Reads `count` bytes of the file at `offset` into the buffer; false when they are not all there.
using ChdRead = std::function<bool(std::uint64_t offset, std::uint8_t* buffer, std::size_t count)>;

// The CD tracks that the metadata at `offset` lists (entries tagged CHT2 or CHTR), in order, or
// why there are none: the CHD holds a hard disk, a DVD, a GD-ROM, a LaserDisc, or no track list.
std::variant<std::vector<ChdTrack>, std::string> readChdTracks(const ChdRead& read, std::uint64_t offset);

// One CHT2 or CHTR text ("TRACK:1 TYPE:MODE2_RAW SUBTYPE:NONE FRAMES:312076 ..."), or why not.
std::variant<ChdTrack, std::string> parseTrackText(const std::string& text);

} // namespace rastek::sources
