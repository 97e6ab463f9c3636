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
    : out_(out), host_(host), options_(options), pngs_(options.pool, {}, posixFileLayer(), options.tableApart)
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
    Written written{path, {}, {}};
    if (options_.json || options_.record) {
        int error = 0;
        written.facts = putback::writtenImageFacts(image, prefix_ + image.path, path, error);
        if (error)
            return follow(nullptr, [this, path, error](const decode::BesideOutcome*) {
                host_.warn(path + ": can't read the image back: " + std::strerror(error));
                ++imagesWithoutPng_;
                return true;
            });
        written.facts->discFile = std::move(disc.location);
    }
    if (recorder_) written.line = recorder_->compose(image, *written.facts, fileNameOf(path));
    return follow(options_.png ? &path : nullptr,
                  [this, written = std::move(written)](const decode::BesideOutcome* png) mutable {
                      return finishImage(written, png);
                  });
}

SinkStatus ExtractionReport::follow(const std::string* pngBeside, decode::PngBatch::FollowUp then)
{
    if (pngBeside) pngs_.add(*pngBeside, std::move(then));
    else pngs_.addWithoutPng(std::move(then));
    return failureSoFar();
}

SinkStatus ExtractionReport::runEnding()
{
    pngs_.finish();
    return failureSoFar();
}

// A PNG file or a line of the record that could not be written ends the run.
SinkStatus ExtractionReport::failureSoFar()
{
    const std::optional<int> error = pngs_.takeFailure();
    if (!error) return SinkStatus::Ok;
    errno = *error;
    return SinkStatus::CannotWrite;
}

bool ExtractionReport::finishImage(Written& image, const decode::BesideOutcome* png)
{
    std::optional<std::string> pngName;
    if (png && !notePng(image.path, *png, pngName)) return false;
    const std::string name = fileNameOf(image.path);
    if (image.line && !recordImage(image.facts->path, std::move(*image.line), pngName)) return false;
    if (!options_.json) return true;
    nlohmann::ordered_json record = putback::imageRecord(*image.facts);
    putback::setName(record, "file", name);
    std::fputs(putback::jsonLine(record).c_str(), out_);
    return true;
}

disc::DiscNameLookup ExtractionReport::discFileOf(const FoundImage& image)
{
    if (!options_.json && !options_.record) return {};
    disc::DiscNameLookup disc = discNames_.locate(image);
    for (const std::string& notice : disc.notices) host_.warn(prefix_ + image.path + ": " + notice);
    return disc;
}

bool ExtractionReport::notePng(const std::string& path, const decode::BesideOutcome& outcome,
                               std::optional<std::string>& pngName)
{
    using Kind = decode::BesideOutcome::Kind;
    switch (outcome.kind) {
    case Kind::Written:
        ++pngFiles_;
        pngName = fileNameOf(outcome.pngPath);
        return true;
    case Kind::NoPicture:
    case Kind::CannotRead: host_.warn(path + ": " + outcome.reason); break;
    // A PNG file made by someone else after the name was chosen stays as it is.
    case Kind::Exists: host_.warn(outcome.pngPath + ": " + outcome.reason); break;
    case Kind::Failed:
        host_.warn(outcome.pngPath + ": " + outcome.reason);
        errno = outcome.error;
        return false;
    }
    ++imagesWithoutPng_;
    return true;
}

bool ExtractionReport::recordImage(const std::string& source, putback::ImageRecorder::Line line,
                                   const std::optional<std::string>& pngName)
{
    using Outcome = putback::ImageRecorder::Outcome;
    const Outcome outcome = recorder_->append(std::move(line), pngName);
    const int error = errno;
    switch (outcome) {
    case Outcome::Added: return true;
    case Outcome::SourceUnknown: host_.warn(source + ": can't be recorded: " + std::strerror(error)); break;
    case Outcome::NotAdded:
        host_.warn(std::string(putback::kRecordFileName) + ": can't add to it: " + std::strerror(error));
        break;
    }
    errno = error;
    return false;
}

// A copy's bytes equal the first image's: its digest is theirs, and its layout is read from the
// headers of the first image's file.
void ExtractionReport::imageLeftOut(const LeftOutCopy& copy)
{
    if (!options_.json) return;
    disc::DiscNameLookup disc = discFileOf(copy.image);
    if (disc.cancelled) return;  // the run ends at the engine's next check
    putback::ImageFacts facts = putback::foundImageFacts(copy.image, prefix_ + copy.image.path);
    facts.sha256 = copy.digest;
    facts.discFile = std::move(disc.location);
    int error = 0;
    facts.layout = decode::describeTimFile(copy.firstPath, error);
    if (error) facts.layout.error = copy.firstPath + ": can't read it: " + std::strerror(error);
    nlohmann::ordered_json record = putback::imageRecord(facts);
    nlohmann::ordered_json copyOf;
    putback::setName(copyOf, "path", std::string(copy.first.path));
    copyOf["offset"] = copy.first.offset;
    putback::setName(copyOf, "file", std::string(copy.first.name));
    record["copy_of"] = copyOf;
    // After the lines of the images written before it.
    follow(nullptr, [this, line = putback::jsonLine(record)](const decode::BesideOutcome*) {
        std::fputs(line.c_str(), out_);
        return true;
    });
}

} // namespace rastek::cli
