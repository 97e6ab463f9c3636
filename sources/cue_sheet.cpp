/*
 * Turns a cue sheet's text into files, tracks and INDEX times, then works out which byte ranges of
 * a track file hold data. parseCueSheet checks size, encoding and NUL bytes before a Parser goes
 * through the lines, where a TRACK joins the latest FILE and an INDEX the latest TRACK.
 * dataRegions takes one parsed file: placeTracks turns sector times into byte offsets by the
 * sector sizes from trackFormat, and agreedRegion stands in when that can't be done.
 */
#include "cue_sheet.hpp"

#include <algorithm>
#include <array>

#include "platform/wildcard.hpp"
#include "text_encoding.hpp"

namespace rastek {
namespace {

constexpr std::uint64_t kFramesPerSecond = 75;
// Six digits allow 999,999 minutes, about 4.5 billion sectors: at 2,448 bytes each some 11 TB, far
// inside 64 bits, so the sums in sectorsOf and placeTracks can't overflow.
constexpr std::size_t kMaxMinuteDigits = 6;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Cuts the first blank-separated word off `text`.
std::string_view nextWord(std::string_view& text)
{
    text = trimmed(text);
    std::size_t end = 0;
    while (end < text.size() && !isBlank(text[end])) ++end;
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

// The file types a FILE line may end in.
bool isFileType(std::string_view word)
{
    static constexpr std::array<std::string_view, 7> kTypes = {
        "BINARY", "MOTOROLA", "WAVE", "AIFF", "MP3", "FLAC", "OGG"};
    return std::any_of(kTypes.begin(), kTypes.end(),
                       [&](std::string_view type) { return equalsIgnoringCase(word, type); });
}

// The name of a FILE line: in quotes, or without them up to the file type. A quote that is
// never closed runs to the file type too.
std::string fileName(std::string_view rest)
{
    rest = trimmed(rest);
    if (!rest.empty() && rest.front() == '"') {
        rest.remove_prefix(1);
        const auto close = rest.find('"');
        // What follows the closing quote is dropped unread, file type included. An empty pair of
        // quotes gives an empty name, which readFile refuses.
        if (close != std::string_view::npos) return std::string(rest.substr(0, close));
    }
    // Only a known type after a blank is cut off: `my game.bin BINARY` gives `my game.bin`, while
    // `my game.bin` stays whole because `game.bin` is no type. BINARY alone is taken as the name.
    const auto lastBlank = rest.find_last_of(" \t");
    if (lastBlank != std::string_view::npos && isFileType(rest.substr(lastBlank + 1)))
        rest = trimmed(rest.substr(0, lastBlank));
    return std::string(rest);
}

// Decimal digits only: an empty text, a sign or one digit too many gives nothing. The callers'
// limits of 2, 4 and 6 digits keep the value from overflowing.
std::optional<std::uint64_t> number(std::string_view digits, std::size_t maxDigits)
{
    if (digits.empty() || digits.size() > maxDigits) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
    }
    return value;
}

// mm:ss:ff as a count of sectors.
std::optional<std::uint64_t> sectorsOf(std::string_view time)
{
    const auto first = time.find(':');
    const auto second = first == std::string_view::npos ? first : time.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto minutes = number(time.substr(0, first), kMaxMinuteDigits);
    const auto seconds = number(time.substr(first + 1, second - first - 1), 2);
    const auto frames = number(time.substr(second + 1), 2);
    if (!minutes || !seconds || !frames || *seconds >= 60 || *frames >= kFramesPerSecond)
        return std::nullopt;
    // 01:02:03 is (1 * 60 + 2) * 75 + 3 = 4,653 sectors.
    return (*minutes * 60 + *seconds) * kFramesPerSecond + *frames;
}

// The text with a byte order mark taken off and UTF-16 made UTF-8; other bytes stay as they are.
std::optional<std::string> withoutByteOrderMark(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF")) return std::string(text.substr(3));
    if (text.starts_with("\xFF\xFE")) return toUtf8(text.substr(2), "UTF-16LE");
    if (text.starts_with("\xFE\xFF")) return toUtf8(text.substr(2), "UTF-16BE");
    return std::string(text);
}

// Good for one sheet: parse moves the sheet out and the counters are never reset. The first
// refusal ends the loop, so line_ still names the line that caused it.
class Parser {
public:
    CueParse parse(std::string_view text)
    {
        for (std::size_t start = 0; start < text.size() && refusal_.empty();) {
            std::size_t end = text.find_first_of("\r\n", start);
            if (end == std::string_view::npos) end = text.size();
            ++line_;
            readLine(text.substr(start, end - start));
            // CRLF is one line end, so line_ counts it once. After a last line without an end,
            // compare sees an empty piece and start passes the size, which ends the loop.
            start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        }
        if (refusal_.empty() && sheet_.files.empty()) refusal_ = "it names no FILE";
        if (!refusal_.empty()) return {std::nullopt, refusal_};
        return {std::move(sheet_), {}};
    }

private:
    void readLine(std::string_view line)
    {
        const std::string_view keyword = nextWord(line);
        if (equalsIgnoringCase(keyword, "FILE")) readFile(line);
        else if (equalsIgnoringCase(keyword, "TRACK")) readTrack(line);
        else if (equalsIgnoringCase(keyword, "INDEX")) readIndex(line);
    }

    void readFile(std::string_view rest)
    {
        if (sheet_.files.size() == kMaxCueTracks) return refuse("more than 99 FILE lines");
        std::string name = fileName(rest);
        if (name.empty()) return refuse("a FILE line without a name");
        sheet_.files.push_back({std::move(name), {}});
    }

    void readTrack(std::string_view rest)
    {
        if (sheet_.files.empty()) return refuse("a TRACK line before any FILE line");
        if (++tracks_ > kMaxCueTracks) return refuse("more than 99 TRACK lines");
        const auto trackNumber = number(nextWord(rest), 2);
        const std::string_view mode = nextWord(rest);
        sheet_.files.back().tracks.push_back(
            {int(trackNumber.value_or(0)), trackFormat(mode), {}, {}, std::string(mode)});
    }

    void readIndex(std::string_view rest)
    {
        // A new FILE has no tracks, so an INDEX right after it is passed over, not given to the
        // previous file's last track.
        if (sheet_.files.empty() || sheet_.files.back().tracks.empty()) return;  // no track yet
        const auto indexNumber = number(nextWord(rest), 2);
        const std::string_view time = nextWord(rest);
        const auto sectors = sectorsOf(time);
        // The time is checked even for INDEX 02 and up, whose times aren't kept. A repeated INDEX
        // 00 or 01 overwrites the earlier one.
        if (!sectors) return refuse("INDEX " + std::string(time) + " is no time (mm:ss:ff)");
        CueTrack& track = sheet_.files.back().tracks.back();
        if (indexNumber == 0u) track.index0 = sectors;
        if (indexNumber == 1u) track.index1 = sectors;
    }

    void refuse(const std::string& why) { refusal_ = why + " (line " + std::to_string(line_) + ")"; }

    CueSheet sheet_;
    std::size_t tracks_ = 0;
    std::size_t line_ = 0;
    std::string refusal_;
};

// Where in the file each track's sectors begin, when the sheet's times allow it to be known.
struct TrackPlace {
    std::uint64_t begin;  // the pregap, or the track where it has none in the file
    std::uint64_t data;   // INDEX 01
};

// Adds up bytes track by track, since tracks of different sector sizes may share a file. With
// MODE1/2048 from sector 0, then AUDIO with INDEX 00 at sector 1,000 and INDEX 01 at 1,150, the
// second begins at 1,000 * 2,048 = 2,048,000 and its data at 2,048,000 + 150 * 2,352 = 2,400,800.
std::optional<std::vector<TrackPlace>> placeTracks(const std::vector<CueTrack>& tracks)
{
    std::vector<TrackPlace> places;
    std::uint64_t byte = 0;
    std::uint64_t sector = 0;        // where the previous track began
    std::uint64_t previousData = 0;  // where its data began
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const CueTrack& track = tracks[i];
        const auto first = track.index0 ? track.index0 : track.index1;
        const auto data = track.index1 ? track.index1 : track.index0;
        // A missing index takes the other's time. Times that run backwards must stop here: the
        // unsigned differences below would wrap to huge offsets.
        if (!first || *first > *data || *first < previousData) return std::nullopt;
        // The sectors since the last place are the previous track's (the first track's before it).
        const CueTrack& owner = i == 0 ? track : tracks[i - 1];
        // An unknown sector size matters only when there are sectors to count: a lone track of
        // unknown mode at 00:00:00 can still be placed.
        if (owner.format.sectorBytes == 0 && *first != sector) return std::nullopt;
        byte += (*first - sector) * owner.format.sectorBytes;
        if (track.format.sectorBytes == 0 && *data != *first) return std::nullopt;
        places.push_back({byte, byte + (*data - *first) * track.format.sectorBytes});
        sector = *first;
        previousData = *data;
    }
    return places;
}

// "TRACK 01 MODE1/2048": the line of a track, as the sheet gives its number and mode.
std::string trackLine(const CueTrack& track)
{
    const std::string number = std::to_string(track.number);
    return "TRACK " + std::string(number.size() < 2 ? "0" : "") + number + " " + track.mode;
}

// The framing the data tracks agree on, with the first of them; recognised like any file when
// they disagree.
TrackRegion agreedRegion(const std::vector<CueTrack>& tracks)
{
    TrackRegion region;
    std::optional<SectorReading> reading;
    for (const CueTrack& track : tracks) {
        if (track.format.audio) continue;
        // Auto counts as a framing here, so a track of unknown mode beside a MODE1/2352 one is a
        // disagreement too.
        if (reading && *reading != track.format.reading) return {};
        if (!reading) region.framedBy = trackLine(track);
        reading = track.format.reading;
    }
    region.reading = reading.value_or(SectorReading::Auto);
    if (region.reading == SectorReading::Auto) region.framedBy.clear();
    return region;
}

} // namespace

TrackFormat trackFormat(std::string_view mode)
{
    if (equalsIgnoringCase(mode, "AUDIO")) return {true, 2352, SectorReading::Auto};
    if (equalsIgnoringCase(mode, "CDG")) return {true, 2448, SectorReading::Auto};
    const auto slash = mode.find('/');
    const std::string_view kind = mode.substr(0, slash);
    const bool dataMode = equalsIgnoringCase(kind, "MODE1") || equalsIgnoringCase(kind, "MODE2") ||
                          equalsIgnoringCase(kind, "CDI");
    if (!dataMode || slash == std::string_view::npos) return {};
    const auto size = number(mode.substr(slash + 1), 4);
    switch (size.value_or(0)) {
    // User data alone: 2,048 bytes of Form 1 or Mode 1, or 2,324 of Form 2, searched as they are.
    case 2048:
    case 2324: return {false, std::uint32_t(*size), SectorReading::Off};
    case 2336: return {false, 2336, SectorReading::Raw2336};
    case 2352: return {false, 2352, SectorReading::Raw2352};
    case 2448: return {false, 2448, SectorReading::Raw2448};
    default: return {};
    }
}

CueParse parseCueSheet(std::string_view text)
{
    if (text.size() > kMaxCueSheetBytes) return {std::nullopt, "it is larger than 1 MiB"};
    const std::optional<std::string> decoded = withoutByteOrderMark(text);
    if (!decoded) return {std::nullopt, "its UTF-16 text is damaged"};
    // Tested after the conversion, because ASCII letters in UTF-16 carry a zero byte each. UTF-16
    // without a byte order mark is therefore refused here.
    if (decoded->find('\0') != std::string::npos) return {std::nullopt, "it holds NUL bytes: it is no text"};
    return Parser().parse(*decoded);
}

std::vector<TrackRegion> dataRegions(const CueFile& file)
{
    const auto& tracks = file.tracks;
    if (tracks.empty()) return {TrackRegion{}};
    if (std::all_of(tracks.begin(), tracks.end(), [](const CueTrack& t) { return t.format.audio; }))
        return {};
    const auto places = placeTracks(tracks);
    if (!places) return {agreedRegion(tracks)};
    std::vector<TrackRegion> regions;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].format.audio) continue;
        // From INDEX 01 to where the next track's pregap begins, so pregaps stay out. placeTracks
        // lets no track begin before the previous one's data, so `end` is never below `begin`.
        const std::uint64_t begin = (*places)[i].data;
        const std::uint64_t end = i + 1 < places->size() ? (*places)[i + 1].begin : kToTheEnd;
        if (begin == end) continue;
        const SectorReading reading = tracks[i].format.reading;
        // Data tracks that touch and share a framing become one region, named after the first of
        // them. A pregap between them leaves a gap and keeps them apart.
        if (!regions.empty() && regions.back().end == begin && regions.back().reading == reading)
            regions.back().end = end;
        else
            regions.push_back({begin, end, reading,
                               reading == SectorReading::Auto ? std::string() : trackLine(tracks[i])});
    }
    return regions;
}

bool isCueSheetName(std::string_view name)
{
    // The bare name ".cue" doesn't count: something must stand before the ending.
    return name.size() > 4 && equalsIgnoringCase(name.substr(name.size() - 4), ".cue");
}

} // namespace rastek
