#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace rastek {

// How the bytes of an input file are framed. A disc image ripped as raw sectors holds, for every
// 2,048 bytes of the disc's files, a sector of 2,352 bytes (sync, header, subheader, user data,
// EDC, ECC), 2,448 (the same with 96 bytes of subchannel data after it) or 2,336 (Mode 2 without
// sync and header). Everything else is plain: its bytes are the data.
enum class SectorLayout : std::uint16_t { Plain = 0, Raw2352 = 2352, Raw2336 = 2336, Raw2448 = 2448 };

// What the user chose: recognise the layout per file, never read sectors, or one layout only.
// A file that does not look like the chosen layout is searched as a plain file.
enum class SectorReading { Auto, Off, Raw2352, Raw2336, Raw2448 };

// The 12 bytes that begin every raw sector of 2,352 or 2,448 bytes.
inline constexpr std::uint8_t kSectorSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

inline constexpr std::size_t kSectorUserData = 2048;
// The largest sector of any layout.
inline constexpr std::size_t kMaxSectorSize = 2448;

inline std::uint32_t sectorSize(SectorLayout layout)
{
    return layout == SectorLayout::Plain ? std::uint32_t(kSectorUserData) : std::uint32_t(layout);
}

// What one sector of a raw disc image is.
struct SectorVerdict {
    enum class Kind {
        Data,     // 2,048 bytes of user data at `userData`
        Other,    // a sound sector that holds no data: Form 2 (audio, video), Mode 0
        Unknown,  // no valid header: a damaged sync, address, mode or subheader, an audio track's
                  // sector, or too few bytes left in the file for its header
    };
    Kind kind = Kind::Unknown;
    std::uint32_t userData = 0;
    long address = -1;  // the sector number its header gives; -1 where it has none (2,336 bytes)
};

SectorVerdict judgeSector(SectorLayout layout, const std::uint8_t* sector, std::size_t available);

// Where a data sector's user data begins by its own header; nothing for any other sector, a
// damaged one included (only the search, which sees its neighbours, reads those).
inline std::optional<std::uint32_t> userDataStart(SectorLayout layout, const std::uint8_t* sector,
                                                  std::size_t available)
{
    const SectorVerdict verdict = judgeSector(layout, sector, available);
    if (verdict.kind != SectorVerdict::Kind::Data) return std::nullopt;
    return verdict.userData;
}

// An unknown sector between two data sectors is a data sector whose header was damaged (a
// scratch, a bad rip) when the data sectors on both sides have their user data at the same
// place, their addresses count the sectors between them (where the layout has addresses), and
// at most this many unknown sectors stand in a row. Its user data is read at the same place as
// theirs. An audio track's sectors, Form 2 sectors and a file that simply ends never qualify.
inline constexpr std::uint64_t kMaxDamagedRun = 8;

// The damaged data sectors that hold an image's bytes: how many, and the file's sector numbers
// of the first of them. `zeroed`: some are sectors of a compressed disc whose block failed its
// check and reads as zeros (the others had damaged headers).
struct SectorDamage {
    static constexpr std::size_t kNamed = 16;
    std::uint64_t count = 0;
    std::vector<std::uint64_t> first;
    bool zeroed = false;
};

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
