#pragma once

#include <optional>
#include <string>

#include "engine/image_sink.hpp"
#include "image_record.hpp"
#include "record_file.hpp"

namespace rastek::putback {

// Adds the record's line of each image that an extraction writes: the image's listing fields, its
// files, and its source as it is now. The command line and the window's extraction job both
// record through it, so that the same run gives the same lines.
class ImageRecorder {
public:
    enum class Outcome {
        Added,
        SourceUnknown,  // the source's facts could not be read (errno tells why)
        NotAdded,       // the line could not be added to the record (errno tells why)
    };

    // An image's line but for its PNG file, which may still be being written.
    struct Line {
        nlohmann::ordered_json listing;
        RecordedImage recorded;
        int sourceError = 0;  // errno when the source's facts could not be read
    };

    explicit ImageRecorder(RecordWriter& record) : record_(record) {}

    // The line of an image, composed while the engine finishes it: the engine is in the
    // source's directory then, so `image.name` is taken from there. `timName` is the written
    // file's name.
    Line compose(const FoundImage& image, const ImageFacts& facts, const std::string& timName);
    // Adds the line once the image's PNG file (`pngName`, when one was written) is done.
    Outcome append(Line line, const std::optional<std::string>& pngName);

private:
    RecordWriter& record_;
    std::optional<SourceFacts> source_;  // of the source recorded last
};

} // namespace rastek::putback
