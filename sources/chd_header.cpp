/*
 * Turns a CHD's header and metadata into checked values, or into a text that says why the file is
 * refused. parseChdHeader() works on bytes already in memory, while readChdTracks() follows the
 * chain of metadata entries through the caller's read function and passes each track's text to
 * parseTrackText(). What comes out is a track list numbered from 1 without gaps, on which the
 * layout of the disc is built.
 */
#include "chd_header.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

#include "byte_order.hpp"
#include "cd_codec.hpp"

namespace rastek::sources {
namespace {

std::string tagText(std::uint32_t tag)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = char(tag >> shift);
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text;
}

// What a CHD holds by a metadata tag that only that kind has.
const char* kindOfTag(std::uint32_t tag)
{
    if (tag == tagOf("GDDD")) return "a hard disk";
    if (tag == tagOf("DVD ")) return "a DVD";
    if (tag == tagOf("CHGD")) return "a GD-ROM";
    if (tag == tagOf("AVAV") || tag == tagOf("AVLD")) return "a LaserDisc";
    return nullptr;
}

// The track types of a CD CHD: a frame's bytes of each in the decoded disc, and how they lie there.
struct TrackType {
    const char* name;
    std::uint32_t dataBytes;
    TrackFormat format;
};

// Names are compared whole, so MODE2 does not catch MODE2_RAW. No size may be 0, which
// parseTrackText() takes as unknown, nor above 2,352, where a frame's subcode begins.
constexpr TrackType kTrackTypes[] = {
    {"MODE1", 2048, TrackFormat::Mode1Cooked},
    {"MODE1_RAW", 2352, TrackFormat::Mode1Raw},
    {"MODE2", 2336, TrackFormat::Mode2Cooked},
    {"MODE2_FORM1", 2048, TrackFormat::Mode2Form1Cooked},
    {"MODE2_FORM2", 2324, TrackFormat::Form2Cooked},
    {"MODE2_FORM_MIX", 2336, TrackFormat::Mode2Cooked},
    {"MODE2_RAW", 2352, TrackFormat::Mode2Raw},
    {"AUDIO", 2352, TrackFormat::Audio},
};

// Each entry names the place of the next, so a damaged file can lead back to an earlier one; this
// count ends the walk.
constexpr std::size_t kMaxMetadataEntries = 4096;
// An entry's length has 24 bits and could ask for almost 16 MiB; no more than this is read of a
// track's text.
constexpr std::size_t kMaxTrackText = 1024;
constexpr unsigned kMaxTracks = 99;

} // namespace

std::variant<ChdHeader, std::string> parseChdHeader(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 8 || std::memcmp(bytes.data(), "MComprHD", 8) != 0) return std::string("it is no CHD");
    if (bytes.size() < 16) return std::string("its header is cut short");
    // The version is judged before the full length is required, so a shorter header of another
    // version is refused for its version and not as cut short.
    const std::uint32_t version = loadBe32(bytes.data() + 12);
    if (version == 3 || version == 4)
        return "it is a CHD of version " + std::to_string(version) +
               ", which is not read: `chdman copy` makes a version 5 CHD of it";
    if (version != 5) return "it is a CHD of version " + std::to_string(version) + ", which is not read";
    if (bytes.size() < kChdHeaderBytes || loadBe32(bytes.data() + 8) < kChdHeaderBytes)
        return std::string("its header is cut short");
    const std::uint8_t* h = bytes.data();
    // These 20 bytes identify the parent; they are all zero in a CHD that stands alone.
    if (std::any_of(h + 104, h + 124, [](std::uint8_t b) { return b != 0; }))
        return std::string("it needs its parent CHD, which holds the rest of the disc; `chdman copy` "
                           "makes a CHD of its own of it");
    ChdHeader header;
    for (std::size_t i = 0; i < 4; ++i) header.codecs[i] = loadBe32(h + 16 + 4 * i);
    header.logicalBytes = loadBigEndian(h + 32, 8);
    header.mapOffset = loadBigEndian(h + 40, 8);
    header.metadataOffset = loadBigEndian(h + 48, 8);
    header.hunkBytes = loadBe32(h + 56);
    header.unitBytes = loadBe32(h + 60);
    // Tag 0, an empty slot, passes as CdCodec::None. ChdHunks relies on this check when it looks
    // the codecs up again.
    for (const std::uint32_t codec : header.codecs)
        if (!cdCodecOf(codec)) return "it uses the codec '" + tagText(codec) + "', which no CD CHD uses";
    return header;
}

std::variant<ChdTrack, std::string> parseTrackText(const std::string& text)
{
    // "TRACK:1 TYPE:AUDIO FRAMES:300" becomes three fields, each split at its first colon. Words
    // without a colon are passed over, and a repeated key keeps its last value.
    std::map<std::string, std::string> fields;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        const auto colon = word.find(':');
        if (colon != std::string::npos) fields[word.substr(0, colon)] = word.substr(colon + 1);
    }
    const auto number = [&](const char* key) -> std::optional<std::uint64_t> {
        const auto found = fields.find(key);
        // At most nine digits, so the value fits 32 bits and stoull can't throw.
        if (found == fields.end() || found->second.empty() || found->second.size() > 9 ||
            !std::all_of(found->second.begin(), found->second.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return std::stoull(found->second);
    };
    ChdTrack track;
    const auto trackNumber = number("TRACK");
    const auto frames = number("FRAMES");
    if (!trackNumber || !frames || fields.count("TYPE") == 0)
        return "a track's entry can't be read (\"" + text.substr(0, 80) + "\")";
    track.number = unsigned(*trackNumber);
    track.frames = *frames;
    const std::string& typeName = fields["TYPE"];
    for (const TrackType& type : kTrackTypes) {
        if (typeName != type.name) continue;
        track.dataBytes = type.dataBytes;
        track.format = type.format;
    }
    // The size is still 0 when no name in the table matched.
    if (track.dataBytes == 0) return "track " + std::to_string(track.number) + " is of an unknown type, " + typeName;
    return track;
}

std::variant<std::vector<ChdTrack>, std::string> readChdTracks(const ChdRead& read, std::uint64_t offset)
{
    std::vector<ChdTrack> tracks;
    // Offset 0 ends the chain, at the start as well: a CHD without metadata falls through to the
    // empty list below.
    for (std::size_t entries = 0; offset != 0; ++entries) {
        std::uint8_t entry[16];
        if (entries == kMaxMetadataEntries) return std::string("its metadata entries run in a loop");
        if (!read(offset, entry, sizeof entry)) return std::string("its metadata lies beyond the end of the file");
        const std::uint32_t tag = loadBe32(entry);
        // The tag takes bytes 0 to 3, the length bytes 5 to 7, and the next entry's offset bytes 8
        // to 15; byte 4 is not used here.
        const auto length = std::size_t(loadBigEndian(entry + 5, 3));
        if (const char* kind = kindOfTag(tag)) return std::string("it holds ") + kind + ", not a CD";
        if (tag == tagOf("CHT2") || tag == tagOf("CHTR")) {
            std::string text(std::min(length, kMaxTrackText), '\0');
            if (!read(offset + 16, reinterpret_cast<std::uint8_t*>(text.data()), text.size()))
                return std::string("its metadata lies beyond the end of the file");
            // Cuts the text at its first zero byte, so the terminator and anything after it stay
            // out of the last field.
            text.resize(std::strlen(text.c_str()));
            auto track = parseTrackText(text);
            if (auto* reason = std::get_if<std::string>(&track)) return *reason;
            tracks.push_back(std::get<ChdTrack>(track));
        } else if (tag == tagOf("CHCD")) {
            return std::string("its track list is of an older kind (CHCD), which is not read: `chdman copy` "
                               "writes it anew");
        }
        offset = loadBigEndian(entry + 8, 8);
    }
    if (tracks.empty()) return std::string("it holds no CD track list, so it is no CD");
    // The chain may list tracks in any order. Once sorted, each number must equal its position
    // plus one, which catches gaps, duplicates and a track 0: with 1, 2, 2 the third fails, as 3
    // is expected.
    std::sort(tracks.begin(), tracks.end(), [](const ChdTrack& a, const ChdTrack& b) { return a.number < b.number; });
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].number != i + 1 || i >= kMaxTracks) return std::string("its track list is damaged");
    return tracks;
}

} // namespace rastek::sources
