#include "input_scanner.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "candidate_search.hpp"
#include "clutless_header.hpp"
#include "sources/sector_file.hpp"
#include "platform/wildcard.hpp"
#include "sources/container_track.hpp"
#include "sources/open_container.hpp"

namespace rastek {

namespace {
constexpr int kProgressSteps = 15;

} // namespace

std::string fileExtension(const std::string& name)
{
    const auto dot = name.find('.', 1);
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool isSkippedExtension(const std::string& extension, const std::vector<std::string>& skipList)
{
    return std::any_of(skipList.begin(), skipList.end(), [&](const std::string& line) {
        return equalsIgnoringCase(line, extension);
    });
}

InputScanner::InputScanner(RunHost& host, FileLayer& files, ImageSink& sink,
                           const ScanBuffers& buffers, const ScanSettings& settings)
    : host_(host),
      files_(files),
      sink_(sink),
      block_(buffers.block),
      staging_(buffers.sectors),
      ahead_(buffers.blocks, buffers.lengths, buffers.ahead, buffers.sortKeys),
      lookout_(buffers.lookout),
      settings_(settings)
{
}

SearchTally& SearchTally::operator+=(const SearchTally& other)
{
    filesSearched += other.filesSearched;
    notRegularFiles += other.notRegularFiles;
    unreadableBytes += other.unreadableBytes;
    imagesCut += other.imagesCut;
    irregularLeftOut += other.irregularLeftOut;
    timFilesPassedOver += other.timFilesPassedOver;
    containersRefused += other.containersRefused;
    damagedContainerSectors += other.damagedContainerSectors;
    return *this;
}

bool passesOverTimFile(const std::string& name, bool wildcardRun, ExtractFlags flags)
{
    return (wildcardRun || !(flags & OPTS)) && equalsIgnoringCase(fileExtension(name), "TIM");
}

bool InputScanner::isSelected(const std::string& name, bool wildcardRun)
{
    // A cue sheet's file may lie in a folder below: the extension is the last part's.
    const std::string lastPart = name.substr(name.rfind('/') + 1);
    if (passesOverTimFile(lastPart, wildcardRun, settings_.flags)) return false;
    return !(settings_.flags & OPTN) ||
           !isSkippedExtension(fileExtension(lastPart), host_.skipExtensions());
}

// A directory, or an entry that is gone or whose path can't be followed, is passed over
// silently; a file that can't be opened is reported.
ScanOutcome InputScanner::ScanInputFile(const std::string& name, const std::string& path,
                                        bool wildcardRun, const TrackRegion& region)
{
    if (!isSelected(name, wildcardRun)) {
        if (passesOverTimFile(name.substr(name.rfind('/') + 1), wildcardRun, settings_.flags)) ++tally_.timFilesPassedOver;
        return ScanOutcome::Done;
    }
    const int fd = files_.openForReading(name.c_str());
    if (fd < 0) {
        const int error = errno;
        if (error == EISDIR || error == ENOENT || error == ENOTDIR || error == ELOOP)
            return ScanOutcome::Done;
        host_.playEngineSignal(settings_.flags, settings_.signalFile);
        host_.showMessage({kMessageCannotOpen + name, path, error});
        return ScanOutcome::Done;
    }
    ++tally_.filesSearched;
    const std::int64_t fileSize = files_.sizeOf(fd);
    // The bytes of the region that the file holds.
    const std::uint64_t end = std::min(std::uint64_t(std::max<std::int64_t>(fileSize, 0)), region.end);
    const std::uint64_t size = end > region.begin ? end - region.begin : 0;
    ScanOutcome outcome = ScanOutcome::Done;
    if (size >= kMinSearchedSize) outcome = searchOpenFile(fd, size, name, path, region);
    else if (region.wholeFile()) outcome = searchIfContainer(fd, size, name, path);
    files_.close(fd);
    return outcome;
}

// A region is read as a file of its own; its framing stands in for recognising the layout. A
// whole file that is a compressed disc image by its first bytes is searched as the discs it
// holds; one read of the file's start serves that test, the test of its layout and, for a plain
// file, the search of its first block.
ScanOutcome InputScanner::searchOpenFile(int fd, std::uint64_t size, const std::string& name,
                                         const std::string& path, const TrackRegion& region)
{
    host_.showSearchFile(name);
    if (auto stop = checkpoint()) return *stop;
    RegionFileLayer regionFiles(files_, region.begin, size);
    FileLayer& files = region.wholeFile() ? files_ : regionFiles;
    PlainFile plain(files, fd, size);
    const std::size_t start = readStart(plain);
    if (region.wholeFile()) {
        if (const auto kind = sources::recognizeContainer(block_.first(start)))
            return searchContainer(fd, size, *kind, name, path);
    }
    const std::string_view readingBy =
        settings_.sectors == SectorReading::Auto ? std::string_view(region.framedBy) : std::string_view();
    return searchPart({plain, files, fd, size, sectorReading(region.reading), readingBy, name, path, region.begin},
                      start);
}

// The first block of the data, read into the block: how many bytes it read.
std::size_t InputScanner::readStart(PlainFile& plain)
{
    const ssize_t read = plain.read(block_.data(), block_.size(), 0);
    return read > 0 ? std::size_t(read) : 0;
}

// The run's choice wins over a track's own framing.
SectorReading InputScanner::sectorReading(SectorReading track) const
{
    return settings_.sectors == SectorReading::Auto ? track : settings_.sectors;
}

// A file too small to search may still be a container cut short, which is said so.
ScanOutcome InputScanner::searchIfContainer(int fd, std::uint64_t size, const std::string& name,
                                            const std::string& path)
{
    const auto kind = sources::containerKindOf(files_, fd, size);
    if (!kind) return ScanOutcome::Done;
    host_.showSearchFile(name);
    return searchContainer(fd, size, *kind, name, path);
}

// `start`: the bytes of the data's first block, read into the block already.
ScanOutcome InputScanner::searchPart(const Part& part, std::size_t start)
{
    const auto probe = [&](std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
        if (offset + count <= start) {
            std::memcpy(buffer, block_.data() + offset, count);
            return count;
        }
        const ssize_t got = readFully(part.files, part.fd, buffer, count, offset);
        return got > 0 ? std::size_t(got) : 0;
    };
    const SectorLayout layout = detectSectorLayout(part.reading, part.size, probe);
    std::optional<SectorFile> framed;
    if (layout != SectorLayout::Plain) framed.emplace(part.files, part.fd, part.size, layout, staging_);
    DataSource& bytes = framed ? static_cast<DataSource&>(*framed) : part.plain;
    std::optional<sources::ContainerTrackData> decoded;
    if (part.container) decoded.emplace(bytes, part.container->disc, part.container->track);
    DataSource& data = decoded ? static_cast<DataSource&>(*decoded) : bytes;
    ahead_.forget();
    lookout_.forget();
    irregularUntil_ = 0;
    const ContainerPlace* place = part.container ? &part.container->place : nullptr;
    const std::uint64_t firstSector = place ? 0 : part.fileBase / sectorSize(layout);
    return searchFile({data, layout, part.name, part.path, part.fileBase, firstSector, part.reading, part.readingBy,
                       place},
                      framed ? 0 : start);
}

ScanOutcome InputScanner::AbandonFile()
{
    host_.showProgress(0);
    sink_.discardImage();
    if (host_.skipRequested()) {
        host_.clearSkipRequest();
        return ScanOutcome::Skipped;
    }
    return ScanOutcome::Cancelled;
}

std::optional<ScanOutcome> InputScanner::checkpoint()
{
    host_.processEvents();
    if (host_.cancelRequested() || host_.skipRequested()) return AbandonFile();
    return std::nullopt;
}

void InputScanner::showProgress(const OpenInput& input, std::uint64_t end)
{
    const std::uint64_t size = input.data.fileSize();
    const std::uint64_t done = std::min(input.data.fileDone(end), size);
    const std::uint64_t unit = std::max<std::uint64_t>(1, size / kProgressSteps);
    host_.showProgress(int(std::min<std::uint64_t>(kProgressSteps, done / unit)));
    host_.showFileProgress(done, size);
}

// `preloaded`: the bytes of the data's first block already in the block. The check point before
// the first read was passed when the file was opened.
ScanOutcome InputScanner::searchFile(const OpenInput& input, std::size_t preloaded)
{
    const std::uint64_t start = (settings_.flags & OPTS) ? 3 : 0;
    std::uint64_t readAt = preloaded > 0 ? 0 : start;
    std::size_t from = std::size_t(std::min<std::uint64_t>(start, preloaded));
    for (bool first = true;; first = false) {
        if (!first) {
            if (auto stop = checkpoint()) return *stop;
        }
        ssize_t got = ssize_t(preloaded);
        if (!first || preloaded == 0) {
            input.data.forgetBefore(readAt);
            const std::optional<std::size_t> readAhead = ahead_.takeNextBlock(readAt, block_);
            got = readAhead ? ssize_t(*readAhead) : input.data.read(block_.data(), block_.size(), readAt);
            from = 0;
        }
        if (got < 0) {  // bytes that can't be read: said, and the search goes on after them
            readAt = passUnreadable(input, readAt);
            continue;
        }
        if (got == 0) {  // the end of the data
            host_.showProgress(0);
            return ScanOutcome::Done;
        }
        showProgress(input, readAt + std::uint64_t(got));
        const BlockEnd end = searchBlock(input, readAt, std::size_t(got), from);
        if (end.stop) return *end.stop;
        readAt = end.nextRead;
    }
}

std::uint64_t InputScanner::passUnreadable(const OpenInput& input, std::uint64_t offset)
{
    const DataSource::Resumption resumption = input.data.resumeAfterFailure(offset);
    UnreadableStretch stretch = resumption.stretch;
    stretch.fileOffset += input.fileBase;
    tally_.unreadableBytes += stretch.fileBytes;
    host_.noteUnreadable(input.path, stretch);
    return resumption.offset;
}

InputScanner::BlockEnd InputScanner::searchBlock(const OpenInput& input, std::uint64_t blockStart,
                                                 std::size_t count, std::size_t from)
{
    const std::uint64_t blockEnd = blockStart + count;
    const std::uint64_t sizeLimit = input.data.sizeLimit();
    const std::uint8_t* block = block_.data();
    const bool lenient = settings_.recognition == Recognition::Lenient;
    const bool clutless = settings_.clutless;
    // Without the lenient test its images are counted on the same pass: its candidates (a
    // superset of the regular test's) are judged by both tests, as a lenient search would.
    const CandidateSearch findCandidate = candidateSearchFor(Recognition::Lenient, clutless);
    ahead_.startBlock(blockEnd);
    std::size_t p = from;
    while ((p = findCandidate(block, p, count, settings_.flags)) < count) {
        const std::uint64_t offset = blockStart + p;
        if (p + kTimHeaderSize > count) {
            // The header runs past the block: read again from the candidate, unless the file
            // ends before a header would (or already ended short of where it said it would).
            const bool headerFits = offset + kTimHeaderSize <= sizeLimit && p > 0;
            return {std::nullopt, headerFits ? offset : blockEnd};
        }
        // A second length in the block is read there, one beyond it through the read-ahead.
        const auto readL2 = [&](std::uint64_t position) -> std::optional<std::uint32_t> {
            if (position + 4 <= blockEnd) return readLe32(block + (position - blockStart));
            if (ahead_.shouldGather()) gatherAhead(input, blockStart, p, count);
            return ahead_.le32At(input.data, position, p);
        };
        // The size limit may lie beyond the data's end (sectors not judged yet); the end of an
        // accepted image is confirmed against the data itself.
        std::optional<TimImage> image = TestTimHeader(block + p, offset, sizeLimit, readL2,
                                                      settings_.flags, settings_.skipBytes);
        if (image && !input.data.holds(offset + image->length)) image.reset();
        // Headers whose first block's length disagrees with its rectangle, nearly all candidates
        // of look-alike bytes, are turned down here, before any call.
        if (firstBlockCovers(block + p)) {
            if (lenient) image = lenientOrRegular(input, {block, blockStart, count}, p, image);
            else if (offset >= irregularUntil_) countIrregular(input, {block, blockStart, count}, p, image);
        }
        if (clutless && !image && isClutlessMode(block[p + 4])) image = clutlessImage(input, block + p, offset);
        if (!image) {
            ++p;
            continue;
        }
        const Extraction extraction = extract(input, *image, offset, p, count);
        if (extraction.stop) return {extraction.stop, 0};
        // The image's copy took the block, and the search goes on after its first byte.
        if (!extraction.taken) return {std::nullopt, offset + 1};
        const std::uint64_t resume = offset + image->length;
        if (resume >= blockEnd) return {std::nullopt, resume};
        p = std::size_t(resume - blockStart);
    }
    return {std::nullopt, blockEnd};
}

// Every candidate from `from` to the block's end whose second length (or, for the lenient test,
// pixel block's header) lies beyond the block, judged as the search will judge it; those inside
// an image found meanwhile are read for nothing, but they cost no more than the rest. Both tests
// read the same record, right after the colour table block.
void InputScanner::gatherAhead(const OpenInput& input, std::uint64_t blockStart, std::size_t from,
                               std::size_t count)
{
    const std::uint64_t blockEnd = blockStart + count;
    const std::uint64_t sizeLimit = input.data.sizeLimit();
    const CandidateSearch findCandidate = candidateSearchFor(Recognition::Lenient);
    const std::span<ReadAhead::Entry> space = ahead_.gatherSpace();
    std::size_t gathered = 0;
    for (std::size_t p = from; (p = findCandidate(block_.data(), p, count, settings_.flags)) < count; ++p) {
        if (p + kTimHeaderSize > count || gathered == space.size()) break;
        const std::uint8_t* header = block_.data() + p;
        const std::uint64_t position = blockStart + p + 8 + readLe32(header + 8);
        if (ahead_.inNextBlock(position)) continue;  // read with the next block, not gathered
        const bool regularNeeds =
            position + 4 > blockEnd &&
            judgeTimHeader(header, blockStart + p, sizeLimit, settings_.flags).kind == HeaderVerdict::Kind::NeedsL2;
        const bool lenientNeeds =
            position + kBlockHeaderSize > blockEnd &&
            judgeLenientHeader(header, blockStart + p, sizeLimit, settings_.flags).kind ==
                LenientVerdict::Kind::NeedsPixelBlock;
        if (regularNeeds || lenientNeeds) {
            space[gathered].position = position;
            space[gathered++].candidate = std::uint32_t(p);
        }
    }
    ahead_.gather(input.data, gathered);
}

// An image that the lenient search would take here, where this search takes none or a shorter
// one, is counted; the lenient search would go on after it, so no candidate before its end is
// counted again. Since the lenient search takes no image that holds the start of a regular
// image, it is at every position this search reaches outside those it counts.
void InputScanner::countIrregular(const OpenInput& input, const BlockBytes& block, std::size_t candidate,
                                  const std::optional<TimImage>& regular)
{
    const std::optional<TimImage> taken = lenientOrRegular(input, block, candidate, regular);
    if (!taken || (regular && taken->length == regular->length)) return;
    ++tally_.irregularLeftOut;
    irregularUntil_ = block.start + candidate + taken->length;
}

// The lenient test's image where it is longer than the regular test's (or that found none) and
// holds no position where the regular test could find an image that it finds without the
// lenient test; otherwise the regular test's.
std::optional<TimImage> InputScanner::lenientOrRegular(const OpenInput& input,
                                                       const BlockBytes& block, std::size_t candidate,
                                                       const std::optional<TimImage>& regular)
{
    const std::uint8_t* header = block.bytes + candidate;
    const std::uint64_t offset = block.start + candidate;
    // Without the lenient test the search goes on after the regular image, or at the next byte.
    const std::uint64_t searchedFrom = offset + (regular ? regular->length : 1);
    const auto regularHeaderBefore = [&](std::uint64_t end) {
        return lookout_.findsIn(input.data, searchedFrom, end, settings_.flags, settings_.skipBytes);
    };
    // A lenient image reaches at least to its first block's end: a regular header before that
    // turns it down before the rest of it is read (in a file full of such headers, at once).
    if (regularHeaderBefore(offset + 8 + readLe32(header + 8))) return regular;
    const auto pixelBlockAt = [&](std::uint64_t position) {
        return pixelBlockHeaderAt(input, block, candidate, position);
    };
    const std::optional<TimImage> lenient = testTimHeaderLeniently(
        header, offset, input.data.sizeLimit(), pixelBlockAt, settings_.flags, settings_.skipBytes);
    if (!lenient || (regular && lenient->length <= regular->length)) return regular;
    if (!input.data.holds(offset + lenient->length)) return regular;
    if (regularHeaderBefore(offset + lenient->length)) return regular;
    return lenient;
}

std::optional<TimImage> InputScanner::clutlessImage(const OpenInput& input, const std::uint8_t* header,
                                                    std::uint64_t offset)
{
    const std::optional<TimImage> image = testClutlessHeader(
        header, offset, input.data.sizeLimit(), settings_.flags, settings_.skipBytes, settings_.recognition);
    if (!image || !input.data.holds(offset + image->length)) return std::nullopt;
    if (lookout_.findsIn(input.data, offset + 1, offset + image->length, settings_.flags, settings_.skipBytes))
        return std::nullopt;
    return image;
}

std::optional<BlockHeader> InputScanner::pixelBlockHeaderAt(const OpenInput& input,
                                                            const BlockBytes& block,
                                                            std::size_t candidate,
                                                            std::uint64_t position)
{
    if (position + kBlockHeaderSize <= block.start + block.count)
        return readBlockHeader(block.bytes + (position - block.start));
    if (ahead_.shouldGather()) gatherAhead(input, block.start, candidate, block.count);
    const std::optional<AheadRecord> record = ahead_.recordAt(input.data, position, candidate);
    if (!record || record->size < kBlockHeaderSize) return std::nullopt;
    return readBlockHeader(record->bytes.data());
}

InputScanner::Extraction InputScanner::extract(const OpenInput& input, const TimImage& image,
                                               std::uint64_t offset, std::size_t position,
                                               std::size_t count)
{
    SectorDamage damage = input.data.damageIn(offset, offset + image.length);
    for (std::uint64_t& sector : damage.first) sector += input.firstSector;
    const FoundImage found{input.name, input.path, input.fileBase + input.data.fileOffset(offset),
                           image.length, image.mode, input.layout,
                           damage.count > 0 ? &damage : nullptr, settings_.flags,
                           settings_.recognition, input.reading, input.readingBy, input.container};
    if (found.damage) host_.noteDamagedImage(found);
    const SinkStatus begun = sink_.beginImage(found);
    if (begun != SinkStatus::Ok) return {stopFor(begun)};
    if (sink_.wantsBytes()) {
        const std::size_t inBlock = std::size_t(std::min<std::uint64_t>(image.length, count - position));
        if (!sink_.write(block_.data() + position, inBlock)) return {writeFailed()};
        for (std::uint64_t copied = inBlock; copied < image.length;) {
            if (auto stop = checkpoint()) return {stop};
            const auto chunk = std::size_t(std::min<std::uint64_t>(image.length - copied, block_.size()));
            const ssize_t got = input.data.read(block_.data(), chunk, offset + copied);
            if (got < 0) return {std::nullopt, leaveOutUnread(input, found, offset + copied)};
            if (got == 0) {
                // The file ended before the image did (it shrank while it was read): the
                // incomplete copy is dropped and the rest of the file is passed over.
                sink_.discardImage();
                host_.showProgress(0);
                return {ScanOutcome::Done};
            }
            if (!sink_.write(block_.data(), std::size_t(got))) return {writeFailed()};
            copied += std::uint64_t(got);
            showProgress(input, offset + copied);
        }
    }
    const SinkStatus finished = sink_.finishImage();
    if (finished != SinkStatus::Ok) return {stopFor(finished)};
    return {};
}

// An image whose bytes can't all be read is dropped, never written in part; the bytes it could
// not read are said where the search reaches them.
bool InputScanner::leaveOutUnread(const OpenInput& input, const FoundImage& image, std::uint64_t failedAt)
{
    const int error = errno;
    sink_.discardImage();
    ++tally_.imagesCut;
    host_.noteUnreadImage(image, input.fileBase + input.data.fileOffset(failedAt), error);
    return false;
}

ScanOutcome InputScanner::stopFor(SinkStatus status)
{
    if (status == SinkStatus::CannotCreate) return ScanOutcome::CannotCreate;
    if (status == SinkStatus::CannotWrite) return writeFailed();
    return AbandonFile();  // cancelled
}

ScanOutcome InputScanner::writeFailed()
{
    const int error = errno;
    sink_.discardImage();
    host_.playEngineSignal(settings_.flags, settings_.signalFile);
    host_.showMessage({kMessageCannotWrite, {}, error});
    return ScanOutcome::CannotWrite;
}

} // namespace rastek
