/*
 * Appends a record line for a written image, keeping the facts of the last source so that a run of
 * images from one source reads them once.
 */
#include "image_recorder.hpp"

#include <filesystem>

namespace rastek::putback {

ImageRecorder::Outcome ImageRecorder::add(const FoundImage& image, const ImageFacts& facts,
                                          const std::string& timName, const std::optional<std::string>& pngName)
{
    // Paths are compared absolute and normalised, so "./a.bin" and "a.bin" are the same source.
    if (!source_ || source_->path != std::filesystem::absolute(image.name).lexically_normal()) {
        source_ = sourceFacts(image.name);
        if (!source_) return Outcome::SourceUnknown;
    }
    nlohmann::ordered_json listing = imageRecord(facts);
    setName(listing, "file", timName);
    const RecordedImage recorded{timName, pngName, 0, *source_, image.offset, image.length, image.layout,
                                 facts.sha256};
    return record_.append(recordLine(listing, recorded)) ? Outcome::Added : Outcome::NotAdded;
}

} // namespace rastek::putback
