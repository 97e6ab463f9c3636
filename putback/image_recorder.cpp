/*
 * Composes an image's record line in two steps: compose gathers everything but the PNG's name, and
 * append adds that name and hands the line to the writer. A failure to read the source travels
 * inside the line and comes out of append.
 */
#include "image_recorder.hpp"

#include <filesystem>

namespace rastek::putback {

ImageRecorder::Line ImageRecorder::compose(const FoundImage& image, const ImageFacts& facts,
                                           const std::string& timName)
{
    Line line;
    // Images that follow each other from one source share its facts. After a failure source_ is
    // empty, so the next image tries again.
    if (!source_ || source_->path != std::filesystem::absolute(image.name).lexically_normal()) {
        source_ = sourceFacts(image.name);
        if (!source_) {
            line.sourceError = errno;
            return line;
        }
    }
    line.listing = imageRecord(facts);
    setName(line.listing, "file", timName);
    RecordedImage& recorded = line.recorded;
    recorded.tim = timName;
    recorded.source = *source_;
    recorded.offset = image.offset;
    recorded.length = image.length;
    recorded.layout = image.layout;
    recorded.sha256 = facts.sha256;
    recorded.search = {ExtractFlags(image.flags & kHeaderByteSwitches), image.recognition, image.reading,
                       std::string(image.readingBy), isClutlessMode(image.mode)};
    return line;
}

ImageRecorder::Outcome ImageRecorder::append(Line line, const std::optional<std::string>& pngName)
{
    if (line.sourceError) {
        // Other calls may have changed errno since compose, so it is set again for the caller.
        errno = line.sourceError;
        return Outcome::SourceUnknown;
    }
    line.recorded.png = pngName;
    return record_.append(recordLine(line.listing, line.recorded)) ? Outcome::Added : Outcome::NotAdded;
}

} // namespace rastek::putback
