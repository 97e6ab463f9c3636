// Fuzz target: the cue sheet reader. Any bytes give a sheet or a refusal, never both; a sheet
// holds 1 to 99 files and at most 99 tracks; the regions of each file are not empty and follow
// each other in file order without overlapping; and a sheet reads the same with its line feeds
// made CRLF, as sheets from Windows have them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sources/cue_sheet.hpp"

namespace {

void require(bool condition)
{
    if (!condition) std::abort();
}

std::string withCrlf(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool sameSheet(const rastek::CueSheet& a, const rastek::CueSheet& b)
{
    if (a.files.size() != b.files.size()) return false;
    for (std::size_t i = 0; i < a.files.size(); ++i) {
        if (a.files[i].name != b.files[i].name) return false;
        if (rastek::dataRegions(a.files[i]) != rastek::dataRegions(b.files[i])) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const rastek::CueParse parsed = rastek::parseCueSheet(text);
    require(parsed.sheet.has_value() == parsed.refusal.empty());
    if (!parsed.sheet) return 0;
    const auto& files = parsed.sheet->files;
    require(!files.empty() && files.size() <= rastek::kMaxCueTracks);
    std::size_t tracks = 0;
    for (const rastek::CueFile& file : files) {
        require(!file.name.empty());
        tracks += file.tracks.size();
        std::uint64_t end = 0;
        for (const rastek::TrackRegion& region : rastek::dataRegions(file)) {
            require(region.begin < region.end && region.begin >= end);
            end = region.end;
        }
    }
    require(tracks <= rastek::kMaxCueTracks);
    // A UTF-16 sheet's line ends are two bytes each.
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return 0;
    const rastek::CueParse crlf = rastek::parseCueSheet(withCrlf(text));
    require(!crlf.sheet || sameSheet(*parsed.sheet, *crlf.sheet));
    require(crlf.sheet || crlf.refusal.find("larger than") != std::string::npos);
    return 0;
}
