#include "input_scanner.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "candidate_search.hpp"
#include "platform/wildcard.hpp"

namespace rastek {

namespace {
constexpr std::uint64_t kMinSearchedSize = 22;
constexpr int kProgressSteps = 15;

// Reads until `count` bytes are in or the file ends: a read may return fewer bytes than asked
// for without being at the end (network and FUSE file systems, signals).
ssize_t readFully(FileLayer& files, int fd, std::uint8_t* buffer, std::size_t count,
                  std::uint64_t offset)
{
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = files.readAt(fd, buffer + got, count - got, offset + got);
        if (n < 0) return got > 0 ? ssize_t(got) : n;
        if (n == 0) break;
        got += std::size_t(n);
    }
    return ssize_t(got);
}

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
                           std::span<std::uint8_t> block, const ScanSettings& settings)
    : host_(host), files_(files), sink_(sink), block_(block), settings_(settings)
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
    if (size >= std::int64_t(kMinSearchedSize)) {
        host_.showSearchFile(name);
        const auto unit = std::max<std::uint64_t>(1, std::uint64_t(size) / kProgressSteps);
        outcome = searchFile({fd, std::uint64_t(size), unit, name, path});
    }
    files_.close(fd);
    return outcome;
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

void InputScanner::showProgress(const OpenInput& input, std::uint64_t offset)
{
    host_.showProgress(int(std::min<std::uint64_t>(kProgressSteps, offset / input.progressUnit)));
    host_.showFileProgress(std::min(offset, input.size), input.size);
}

ScanOutcome InputScanner::searchFile(const OpenInput& input)
{
    std::uint64_t readAt = (settings_.flags & OPTS) ? 3 : 0;
    for (;;) {
        if (auto stop = checkpoint()) return *stop;
        const ssize_t got = readFully(files_, input.fd, block_.data(), block_.size(), readAt);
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
    const std::uint8_t* block = block_.data();
    std::size_t p = 0;
    while ((p = findCandidate(block, p, count, settings_.flags)) < count) {
        const std::uint64_t offset = blockStart + p;
        if (p + kTimHeaderSize > count) {
            // The header runs past the block: read again from the candidate, unless the file
            // ends before a header would (or already ended short of where it said it would).
            const bool headerFits = offset + kTimHeaderSize <= input.size && p > 0;
            return {std::nullopt, headerFits ? offset : blockEnd};
        }
        const auto readL2 = [&](std::uint64_t position) {
            return readLength2(input, blockStart, count, position);
        };
        const std::optional<TimImage> image = TestTimHeader(
            block + p, offset, input.size, readL2, settings_.flags, settings_.skipBytes);
        if (!image) {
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

std::optional<std::uint32_t> InputScanner::readLength2(const OpenInput& input,
                                                       std::uint64_t blockStart,
                                                       std::size_t count, std::uint64_t position)
{
    if (position + 4 <= blockStart + count) return readLe32(block_.data() + (position - blockStart));
    std::uint8_t bytes[4];
    if (readFully(files_, input.fd, bytes, sizeof bytes, position) != ssize_t(sizeof bytes))
        return std::nullopt;
    return readLe32(bytes);
}

std::optional<ScanOutcome> InputScanner::extract(const OpenInput& input, const TimImage& image,
                                                 std::uint64_t offset, std::size_t position,
                                                 std::size_t count)
{
    const SinkStatus begun = sink_.beginImage({input.name, input.path, offset, image.length, image.mode});
    if (begun != SinkStatus::Ok) return stopFor(begun);
    if (sink_.wantsBytes()) {
        const std::size_t inBlock = std::size_t(std::min<std::uint64_t>(image.length, count - position));
        if (!sink_.write(block_.data() + position, inBlock)) return writeFailed();
        for (std::uint64_t copied = inBlock; copied < image.length;) {
            if (auto stop = checkpoint()) return stop;
            const auto chunk = std::size_t(std::min<std::uint64_t>(image.length - copied, block_.size()));
            const ssize_t got = readFully(files_, input.fd, block_.data(), chunk, offset + copied);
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
