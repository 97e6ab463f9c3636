#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "track_region.hpp"

namespace rastek {

// A cue sheet: the text that a disc ripper writes beside a disc image, naming the image's files
// (FILE lines) and, for each, the tracks it holds (TRACK lines with their sector format) and
// where each begins in it (INDEX lines, in minutes, seconds and frames of 75 a second).

// How a track's sectors are stored in its file.
struct TrackFormat {
    bool audio = false;                           // AUDIO, CDG: sound, no data to search
    std::uint32_t sectorBytes = 0;                // per sector in the file; 0: the mode is unknown
    SectorReading reading = SectorReading::Auto;  // how its data sectors are framed
    bool operator==(const TrackFormat&) const = default;
};

// The format a TRACK line's mode names (MODE2/2352, MODE1/2048, AUDIO, CDI/2336, ...), any case.
// An unknown mode is data of an unknown size, left to be recognised like any file.
TrackFormat trackFormat(std::string_view mode);

struct CueTrack {
    int number = 0;
    TrackFormat format;
    std::optional<std::uint64_t> index0;  // sector from the file's start: the pregap begins
    std::optional<std::uint64_t> index1;  // the track itself begins
    std::string mode;                     // as the sheet writes it: "MODE1/2048"
};

struct CueFile {
    std::string name;  // as the sheet writes it, without quotes: any separators, any encoding
    std::vector<CueTrack> tracks;
};

struct CueSheet {
    std::vector<CueFile> files;
};

// The sheet, or why the text is none.
struct CueParse {
    std::optional<CueSheet> sheet;
    std::string refusal;
};

// Real sheets take a few KiB; a disc holds at most 99 tracks, and so at most 99 track files.
inline constexpr std::uint64_t kMaxCueSheetBytes = 1024 * 1024;
inline constexpr std::size_t kMaxCueTracks = 99;

// Reads a sheet leniently: keywords in any case, CR, LF or CRLF line ends, a UTF-8 or UTF-16
// byte order mark, names in quotes or without, and lines it has no use for (REM, CATALOG, FLAGS,
// PREGAP, TITLE, ...) passed over. Refused: more than kMaxCueSheetBytes, NUL bytes, no FILE
// line, a TRACK before any FILE, more than kMaxCueTracks FILE or TRACK lines, a FILE line
// without a name, an INDEX whose time is none.
CueParse parseCueSheet(std::string_view text);

// The parts of `file` that hold its data tracks, in file order, each with its track's framing
// and the track that gave it ("TRACK 01 MODE1/2048"); none when every track is audio. Where the sheet's times can't place the tracks (an INDEX
// missing, times out of order, a mode of unknown size beside other tracks), the whole file,
// framed as its data tracks agree or else recognised as any file.
std::vector<TrackRegion> dataRegions(const CueFile& file);

// A name that ends in ".cue", any case.
bool isCueSheetName(std::string_view name);

} // namespace rastek
