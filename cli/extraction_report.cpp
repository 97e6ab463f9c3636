#include "extraction_report.hpp"

#include <cerrno>
#include <cstring>

#include "decode/tim_png.hpp"

namespace rastek::cli {
namespace {

std::string fileNameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

} // namespace

ExtractionReport::ExtractionReport(std::FILE* out, TerminalHost& host, ReportOptions options)
    : out_(out), host_(host), options_(options)
{
    if (options_.record) recorder_.emplace(*options_.record);
}

// The image is read back from its file (it is in the page cache) a piece at a time, whatever
// its size: once for the digest and the layout, and once more for the PNG's rows.
SinkStatus ExtractionReport::imageWritten(const FoundImage& image, const std::string& path)
{
    disc::DiscNameLookup disc = discFileOf(image);
    // Ctrl+C while the disc's file system was read: the image stays, the run ends.
    if (disc.cancelled) return SinkStatus::Cancelled;
    putback::ImageFacts facts;
    if (options_.json || options_.record) {
        int error = 0;
        facts = putback::writtenImageFacts(image, prefix_ + image.path, path, error);
        if (error) return cannotReadBack(path, error);
        facts.discFile = std::move(disc.location);
    }
    std::optional<std::string> pngName;
    if (options_.png)
        if (const SinkStatus status = writePng(path, pngName); status != SinkStatus::Ok) return status;
    const std::string name = fileNameOf(path);
    if (options_.record) {
        if (const SinkStatus status = recordImage(image, facts, name, pngName); status != SinkStatus::Ok)
            return status;
    }
    if (!options_.json) return SinkStatus::Ok;
    nlohmann::ordered_json record = putback::imageRecord(facts);
    putback::setName(record, "file", name);
    std::fputs(putback::jsonLine(record).c_str(), out_);
    return SinkStatus::Ok;
}

SinkStatus ExtractionReport::cannotReadBack(const std::string& path, int error)
{
    host_.warn(path + ": can't read the image back: " + std::strerror(error));
    ++imagesWithoutPng_;
    return SinkStatus::Ok;
}

disc::DiscNameLookup ExtractionReport::discFileOf(const FoundImage& image)
{
    if (!options_.json && !options_.record) return {};
    disc::DiscNameLookup disc = discNames_.locate(image);
    for (const std::string& notice : disc.notices) host_.warn(prefix_ + image.path + ": " + notice);
    return disc;
}

SinkStatus ExtractionReport::writePng(const std::string& path, std::optional<std::string>& pngName)
{
    using Kind = decode::BesideOutcome::Kind;
    const decode::BesideOutcome outcome = decode::writePngBeside(path);
    switch (outcome.kind) {
    case Kind::Written:
        ++pngFiles_;
        pngName = fileNameOf(outcome.pngPath);
        return SinkStatus::Ok;
    case Kind::NoPicture:
    case Kind::CannotRead: host_.warn(path + ": " + outcome.reason); break;
    // A PNG file made by someone else after the name was chosen stays as it is.
    case Kind::Exists: host_.warn(outcome.pngPath + ": " + outcome.reason); break;
    case Kind::Failed:
        host_.warn(outcome.pngPath + ": " + outcome.reason);
        errno = outcome.error;
        return SinkStatus::CannotWrite;
    }
    ++imagesWithoutPng_;
    return SinkStatus::Ok;
}

SinkStatus ExtractionReport::recordImage(const FoundImage& image, const putback::ImageFacts& facts,
                                         const std::string& timName, const std::optional<std::string>& pngName)
{
    using Outcome = putback::ImageRecorder::Outcome;
    switch (recorder_->add(image, facts, timName, pngName)) {
    case Outcome::Added: return SinkStatus::Ok;
    case Outcome::SourceUnknown: host_.warn(facts.path + ": can't be recorded: " + std::strerror(errno)); break;
    case Outcome::NotAdded:
        host_.warn(std::string(putback::kRecordFileName) + ": can't add to it: " + std::strerror(errno));
        break;
    }
    return SinkStatus::CannotWrite;
}

// A copy's bytes equal the first image's: its digest is theirs, and its layout is read from the
// headers of the first image's file.
void ExtractionReport::imageLeftOut(const LeftOutCopy& copy)
{
    if (!options_.json) return;
    disc::DiscNameLookup disc = discFileOf(copy.image);
    if (disc.cancelled) return;  // the run ends at the engine's next check
    putback::ImageFacts facts{prefix_ + copy.image.path, copy.image.offset, copy.image.length,
                              copy.image.mode, {}, copy.digest, std::move(disc.location), copy.image.damage ? *copy.image.damage : SectorDamage{}};
    int error = 0;
    facts.layout = decode::describeTimFile(copy.firstPath, error);
    if (error) facts.layout.error = copy.firstPath + ": can't read it: " + std::strerror(error);
    nlohmann::ordered_json record = putback::imageRecord(facts);
    nlohmann::ordered_json copyOf;
    putback::setName(copyOf, "path", std::string(copy.first.path));
    copyOf["offset"] = copy.first.offset;
    putback::setName(copyOf, "file", std::string(copy.first.name));
    record["copy_of"] = copyOf;
    std::fputs(putback::jsonLine(record).c_str(), out_);
}

} // namespace rastek::cli
