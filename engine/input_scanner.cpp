#include "input_scanner.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "candidate_search.hpp"
#include "sector_file.hpp"
#include "platform/wildcard.hpp"

namespace rastek {

namespace {
constexpr std::uint64_t kMinSearchedSize = 22;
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
      lengths_(buffers.lengths),
      settings_(settings)
{
}

bool InputScanner::isSelected(const std::string& name, bool wildcardRun)
{
    const std::string extension = fileExtension(name);
    if ((wildcardRun || !(settings_.flags & OPTS)) && equalsIgnoringCase(extension, "TIM"))
        return false;
    if ((settings_.flags & OPTN) && isSkippedExtension(extension, host_.skipExtensions()))
        return false;
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

ScanOutcome InputScanner::ScanInputFile(const std::string& name, const std::string& path,
                                        bool wildcardRun)
{
    if (!isSelected(name, wildcardRun)) return ScanOutcome::Done;
    const int fd = files_.openForReading(name.c_str());
    if (fd < 0) {
        const int error = errno;
        host_.playEngineSignal(settings_.flags, settings_.signalFile);
        host_.showMessage({kMessageCannotOpen + name, path, error});
        return ScanOutcome::Done;
    }
    const std::int64_t size = files_.sizeOf(fd);
    ScanOutcome outcome = ScanOutcome::Done;
    if (size >= std::int64_t(kMinSearchedSize))
        outcome = searchOpenFile(fd, std::uint64_t(size), name, path);
    files_.close(fd);
    return outcome;
}

// A disc image ripped as raw sectors is searched through its data sectors; any other file as
// it is.
ScanOutcome InputScanner::searchOpenFile(int fd, std::uint64_t size, const std::string& name,
                                         const std::string& path)
{
    host_.showSearchFile(name);
    const auto probe = [&](std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
        const ssize_t got = readFully(files_, fd, buffer, count, offset);
        return got > 0 ? std::size_t(got) : 0;
    };
    const SectorLayout layout = detectSectorLayout(settings_.sectors, size, probe);
    PlainFile plain(files_, fd, size);
    std::optional<SectorFile> framed;
    if (layout != SectorLayout::Plain) framed.emplace(files_, fd, size, layout, staging_);
    DataSource& data = framed ? static_cast<DataSource&>(*framed) : plain;
    lengths_.forget();
    const auto unit = std::max<std::uint64_t>(1, size / kProgressSteps);
    return searchFile({data, layout, unit, name, path});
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
    const std::uint64_t offset = end == 0 ? 0 : input.data.fileOffset(end - 1) + 1;
    host_.showProgress(int(std::min<std::uint64_t>(kProgressSteps, offset / input.progressUnit)));
    host_.showFileProgress(std::min(offset, size), size);
}

ScanOutcome InputScanner::searchFile(const OpenInput& input)
{
    std::uint64_t readAt = (settings_.flags & OPTS) ? 3 : 0;
    for (;;) {
        if (auto stop = checkpoint()) return *stop;
        input.data.forgetBefore(readAt);
        const ssize_t got = input.data.read(block_.data(), block_.size(), readAt);
        if (got <= 0) {  // the end of the file, or a read that failed: both end the file
            host_.showProgress(0);
            return ScanOutcome::Done;
        }
        showProgress(input, readAt + std::uint64_t(got));
        const BlockEnd end = searchBlock(input, readAt, std::size_t(got));
        if (end.stop) return *end.stop;
        readAt = end.nextRead;
    }
}

InputScanner::BlockEnd InputScanner::searchBlock(const OpenInput& input, std::uint64_t blockStart,
                                                 std::size_t count)
{
    const std::uint64_t blockEnd = blockStart + count;
    const std::uint64_t sizeLimit = input.data.sizeLimit();
    const std::uint8_t* block = block_.data();
    std::size_t p = 0;
    while ((p = findCandidate(block, p, count, settings_.flags)) < count) {
        const std::uint64_t offset = blockStart + p;
        if (p + kTimHeaderSize > count) {
            // The header runs past the block: read again from the candidate, unless the file
            // ends before a header would (or already ended short of where it said it would).
            const bool headerFits = offset + kTimHeaderSize <= sizeLimit && p > 0;
            return {std::nullopt, headerFits ? offset : blockEnd};
        }
        // A second length in the block is read there, one beyond it through the window.
        const auto readL2 = [&](std::uint64_t position) -> std::optional<std::uint32_t> {
            if (position + 4 <= blockEnd) return readLe32(block + (position - blockStart));
            return lengths_.readLe32At(input.data, position);
        };
        // The size limit may lie beyond the data's end (sectors not judged yet); the end of an
        // accepted image is confirmed against the data itself.
        const std::optional<TimImage> image = TestTimHeader(
            block + p, offset, sizeLimit, readL2, settings_.flags, settings_.skipBytes);
        if (!image || !input.data.holds(offset + image->length)) {
            ++p;
            continue;
        }
        if (auto stop = extract(input, *image, offset, p, count)) return {stop, 0};
        const std::uint64_t resume = offset + image->length;
        if (resume >= blockEnd) return {std::nullopt, resume};
        p = std::size_t(resume - blockStart);
    }
    return {std::nullopt, blockEnd};
}

std::optional<ScanOutcome> InputScanner::extract(const OpenInput& input, const TimImage& image,
                                                 std::uint64_t offset, std::size_t position,
                                                 std::size_t count)
{
    const SinkStatus begun = sink_.beginImage(
        {input.name, input.path, input.data.fileOffset(offset), image.length, image.mode, input.layout});
    if (begun != SinkStatus::Ok) return stopFor(begun);
    if (sink_.wantsBytes()) {
        const std::size_t inBlock = std::size_t(std::min<std::uint64_t>(image.length, count - position));
        if (!sink_.write(block_.data() + position, inBlock)) return writeFailed();
        for (std::uint64_t copied = inBlock; copied < image.length;) {
            if (auto stop = checkpoint()) return stop;
            const auto chunk = std::size_t(std::min<std::uint64_t>(image.length - copied, block_.size()));
            const ssize_t got = input.data.read(block_.data(), chunk, offset + copied);
            if (got <= 0) {
                // The file ended before the image did (it shrank while it was read): the
                // incomplete copy is dropped and the rest of the file is passed over.
                sink_.discardImage();
                host_.showProgress(0);
                return ScanOutcome::Done;
            }
            if (!sink_.write(block_.data(), std::size_t(got))) return writeFailed();
            copied += std::uint64_t(got);
            showProgress(input, offset + copied);
        }
    }
    const SinkStatus finished = sink_.finishImage();
    if (finished != SinkStatus::Ok) return stopFor(finished);
    return std::nullopt;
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
