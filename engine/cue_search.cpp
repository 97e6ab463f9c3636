/*
 * Searches the disc image files that a cue sheet names, handing each data track to the scanner as
 * its own region. A sheet is read whole and parsed; one that can't be read or parsed is reported
 * and searched as a plain file instead. A record of files by identity, shared with the caller,
 * keeps a file from being searched both for a sheet and by its own name. Outcomes travel back up:
 * a skipped file lets the sheet's next one follow, while other outcomes short of done end the
 * sheet.
 */
#include "cue_search.hpp"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <utility>

#include "sources/cue_files.hpp"
#include "sources/data_source.hpp"
#include "sources/open_container.hpp"

namespace rastek {
namespace {

// Device and inode number, so that different spellings of a path, links included, count as one
// file.
std::optional<std::pair<std::uint64_t, std::uint64_t>> identityOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return std::pair{std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};
}

} // namespace

// The stored flag tells whether a sheet took the file first. A file named twice gets true both
// times; one that a sheet took before gets false.
bool SearchedFiles::takeNamed(const std::string& path)
{
    const auto identity = identityOf(path);
    if (!identity) return true;  // the search itself reports what is wrong with it
    const auto [entry, isNew] = files_.try_emplace(*identity, false);
    return isNew || !entry->second;
}

// True only for the first taker: a file already searched by name, or for an earlier sheet, is
// refused.
bool SearchedFiles::takeForCueSheet(const std::string& path)
{
    const auto identity = identityOf(path);
    return identity && files_.try_emplace(*identity, true).second;
}

CueSheetSearch::CueSheetSearch(RunHost& host, FileLayer& files, InputScanner& scanner,
                               SearchedFiles& searched, ExtractFlags flags,
                               const std::string& signalFile)
    : host_(host), files_(files), scanner_(scanner), searched_(searched), flags_(flags),
      signalFile_(signalFile)
{
}

ScanOutcome CueSheetSearch::search(const std::string& name, const std::string& pathPrefix)
{
    const SheetText sheet = readSheet(name);
    // One that can't be opened gets the search's own message.
    if (!sheet.opened) return scanner_.ScanInputFile(name, pathPrefix + name, false);
    const CueParse parsed = sheet.refusal.empty() ? parseCueSheet(sheet.text)
                                                  : CueParse{std::nullopt, sheet.refusal};
    if (!parsed.sheet) {
        report({kMessageNotCueSheet + name, pathPrefix + name, 0,
                parsed.refusal + "; searched as a plain file"});
        return scanner_.ScanInputFile(name, pathPrefix + name, false);
    }
    // Reset for each sheet, so that its first region starts without the check between searches.
    fileSearched_ = false;
    std::error_code error;
    const std::string sheetPath = std::filesystem::absolute(name, error).lexically_normal().string();
    for (const CueFile& file : parsed.sheet->files) {
        const ScanOutcome outcome = searchFile(file, pathPrefix, error ? pathPrefix + name : sheetPath);
        if (outcome != ScanOutcome::Done && outcome != ScanOutcome::Skipped) return outcome;
    }
    return ScanOutcome::Done;
}

// The sheet's text; one larger than any sheet is not read at all.
CueSheetSearch::SheetText CueSheetSearch::readSheet(const std::string& name)
{
    SheetText sheet;
    const int fd = files_.openForReading(name.c_str());
    if (fd < 0) return sheet;
    sheet.opened = true;
    const std::int64_t size = files_.sizeOf(fd);
    // The sign is tested first, since a negative size cast to unsigned would pass for a huge one.
    if (size < 0 || std::uint64_t(size) > kMaxCueSheetBytes) {
        sheet.refusal = size < 0 ? "it can't be read" : "it is larger than 1 MiB";
    } else {
        sheet.text.resize(std::size_t(size));
        const ssize_t got = readFully(files_, fd, reinterpret_cast<std::uint8_t*>(sheet.text.data()),
                                      sheet.text.size(), 0);
        if (got < 0) sheet.refusal = "it can't be read";
        // A file that gave fewer bytes than its size is cut to what was read, so no zero padding
        // reaches the parser.
        sheet.text.resize(got < 0 ? 0 : std::size_t(got));
    }
    files_.close(fd);
    return sheet;
}

ScanOutcome CueSheetSearch::searchFile(const CueFile& file, const std::string& pathPrefix,
                                       const std::string& sheetPath)
{
    std::vector<TrackRegion> regions = dataRegions(file);
    for (TrackRegion& region : regions)
        if (!region.framedBy.empty()) region.framedBy = sheetPath + ": " + region.framedBy;
    if (regions.empty()) return ScanOutcome::Done;  // audio only: not even sought
    const CueFileName found = findCueFile(".", file.name);
    if (found.found.empty()) {
        const std::string reason = found.lastPartOnly
            ? "the cue sheet names " + file.name + "; only its own folder is searched"
            : std::string();
        report({kMessageCannotOpen + file.name, pathPrefix + found.sought, ENOENT, reason});
        return ScanOutcome::Done;
    }
    struct stat info {};
    if (::stat(found.found.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        report({kMessageCannotOpen + file.name, pathPrefix + found.found, 0, "not a regular file"});
        return ScanOutcome::Done;
    }
    // Taken once for all regions, ahead of the loop: asked per region, the second track of a file
    // would be refused.
    if (!searched_.takeForCueSheet(found.found)) return ScanOutcome::Done;
    // A compressed disc image knows its own tracks: it is searched whole, as when named alone.
    const bool container = sources::isContainerFile(files_, found.found);
    // For a container a single default region stands in for the sheet's, so the loop runs once.
    for (const TrackRegion& region : container ? std::vector<TrackRegion>{{}} : regions) {
        if (auto stop = betweenFiles()) return *stop;
        const ScanOutcome outcome =
            scanner_.ScanInputFile(found.found, pathPrefix + found.found, false, region);
        if (outcome != ScanOutcome::Done) return outcome;  // a Skip passes over the whole file
    }
    return ScanOutcome::Done;
}

// Between the searches of one sheet, as between the files of a directory: the window's events,
// and a Cancel pressed meanwhile.
std::optional<ScanOutcome> CueSheetSearch::betweenFiles()
{
    // The exchange makes the first call only set the flag: three regions in a sheet, even across
    // files, give two checks.
    if (!std::exchange(fileSearched_, true)) return std::nullopt;
    host_.processEvents();
    if (!host_.cancelRequested()) return std::nullopt;
    const ScanOutcome outcome = scanner_.AbandonFile();
    // Only a confirmed cancel ends the sheet; with another answer the next region is searched.
    return outcome == ScanOutcome::Cancelled ? std::optional(outcome) : std::nullopt;
}

void CueSheetSearch::report(const EngineMessage& message)
{
    host_.playEngineSignal(flags_, signalFile_);
    host_.showMessage(message);
}

} // namespace rastek
