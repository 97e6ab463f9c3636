/*
 * Reads the facts for an image's record line as soon as the image is written, but leaves appending
 * the line to a callback handed to the PNG batch. The batch gets that callback with or without a
 * PNG to write, so both cases end in the same finishing step. A failure there reaches the engine
 * through the status returned for this or a later image, or at the run's end, with the cause in
 * errno.
 */
#include "image_extras.hpp"

#include <cerrno>
#include <filesystem>

#include "decode/tim_png.hpp"

namespace {

std::string fileNameOf(const std::string& path)
{
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path is kept;
    // "out/A.TIM" gives "A.TIM".
    return path.substr(path.rfind('/') + 1);
}

} // namespace

ImageExtras::ImageExtras(bool png, rastek::putback::RecordWriter* record, rastek::RunHost& host,
                         unsigned threads)
    : png_(png), pool_(png ? rastek::makeWorkPool(threads) : nullptr),
      pngs_(pool_.get(), [&host] { host.processEvents(); })
{
    // recorder_ and discNames_ are set together, so readFacts, called only with recorder_ set, can
    // use discNames_ unchecked.
    if (!record) return;
    recorder_.emplace(*record);
    discNames_.emplace(host);
}

rastek::SinkStatus ImageExtras::imageWritten(const rastek::FoundImage& image, const std::string& path)
{
    std::optional<rastek::putback::ImageRecorder::Line> line;
    if (recorder_) {
        rastek::putback::ImageFacts facts;
        if (const rastek::SinkStatus status = readFacts(image, path, facts); status != rastek::SinkStatus::Ok)
            return status;
        line = recorder_->compose(image, facts, fileNameOf(path));
    }
    auto then = [this, line = std::move(line)](const rastek::decode::BesideOutcome* png) mutable {
        return finishImage(line, png);
    };
    if (png_) pngs_.add(path, std::move(then));
    else pngs_.addWithoutPng(std::move(then));
    return failureSoFar();
}

rastek::SinkStatus ImageExtras::runEnding()
{
    // This comes before the check, so that failures among images still pending count too.
    pngs_.finish();
    return failureSoFar();
}

rastek::SinkStatus ImageExtras::failureSoFar()
{
    const std::optional<int> error = pngs_.takeFailure();
    if (!error) return rastek::SinkStatus::Ok;
    errno = *error;
    return rastek::SinkStatus::CannotWrite;
}

// Without its bytes the image can't be recorded: the record would not name it.
rastek::SinkStatus ImageExtras::readFacts(const rastek::FoundImage& image, const std::string& path,
                                          rastek::putback::ImageFacts& facts)
{
    int error = 0;
    facts = rastek::putback::writtenImageFacts(image, image.path, path, error);
    if (error) {
        errno = error;
        return rastek::SinkStatus::CannotWrite;
    }
    // Cancel while the disc's file system was read: the image stays, the run ends.
    rastek::disc::DiscNameLookup disc = discNames_->locate(image);
    if (disc.cancelled) return rastek::SinkStatus::Cancelled;
    for (const std::string& notice : disc.notices)
        discNameNotices_.push_back(std::filesystem::absolute(image.path).string() + ": " + notice);
    facts.discFile = std::move(disc.location);
    return rastek::SinkStatus::Ok;
}

bool ImageExtras::finishImage(std::optional<rastek::putback::ImageRecorder::Line>& line,
                              const rastek::decode::BesideOutcome* png)
{
    using Kind = rastek::decode::BesideOutcome::Kind;
    // Stays empty when no PNG was written; the line is still appended, without a PNG name.
    std::optional<std::string> pngName;
    if (png && png->kind == Kind::Failed) {
        errno = png->error;
        return false;
    }
    if (png && png->kind == Kind::Written) {
        ++pngFiles_;
        pngName = fileNameOf(png->pngPath);
    }
    using Outcome = rastek::putback::ImageRecorder::Outcome;
    // With no line the short circuit keeps an empty recorder_ from being used.
    return !line || recorder_->append(std::move(*line), pngName) == Outcome::Added;
}
