#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace rastek {

// How the bytes of an input file are framed. A disc image ripped as raw sectors holds, for every
// 2,048 bytes of the disc's files, a sector of 2,352 bytes (sync, header, subheader, user data,
// EDC, ECC), 2,448 (the same with 96 bytes of subchannel data after it) or 2,336 (Mode 2 without
// sync and header). Everything else is plain: its bytes are the data.
enum class SectorLayout : std::uint16_t { Plain = 0, Raw2352 = 2352, Raw2336 = 2336, Raw2448 = 2448 };

// What the user chose: recognise the layout per file, never read sectors, or one layout only.
// A file that does not look like the chosen layout is searched as a plain file.
enum class SectorReading { Auto, Off, Raw2352, Raw2336, Raw2448 };

inline constexpr std::size_t kSectorUserData = 2048;
// The largest sector of any layout.
inline constexpr std::size_t kMaxSectorSize = 2448;

inline std::uint32_t sectorSize(SectorLayout layout)
{
    return layout == SectorLayout::Plain ? std::uint32_t(kSectorUserData) : std::uint32_t(layout);
}

// Where the 2,048 bytes of user data of the sector at `sector` begin, or nothing when the sector
// holds no data for the search: no valid header (a damaged sync, an audio sector), a Form 2
// sector (audio and video, 2,324 bytes), or too few bytes left in the file for its header.
// `available` counts the bytes of the sector that the file holds.
std::optional<std::uint32_t> userDataStart(SectorLayout layout, const std::uint8_t* sector,
                                           std::size_t available);

// The two places where a data sector's user data can begin in `layout`: after the header (Mode 1)
// and after the Mode 2 subheader; 2,336-byte sectors have only the latter, given twice.
std::array<std::uint32_t, 2> userDataStarts(SectorLayout layout);

// Reads up to `count` bytes of the file at `offset` into `buffer`; returns how many it read.
using ProbeRead = std::function<std::size_t(std::uint64_t offset, std::uint8_t* buffer,
                                            std::size_t count)>;

// Decides how a file of `fileSize` bytes is framed by looking at its first sectors: raw sectors
// when the sync pattern starts the file and recurs every 2,352 (or 2,448) bytes with headers
// that count up one sector at a time; 2,336-byte sectors when the size is a whole number of them
// and every one of the first sectors repeats its subheader, not all of them empty. Anything
// else, and a layout that the first sectors do not bear out, is plain.
SectorLayout detectSectorLayout(SectorReading reading, std::uint64_t fileSize,
                                const ProbeRead& read);

} // namespace rastek
