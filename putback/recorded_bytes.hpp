#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_layer.hpp"
#include "record_file.hpp"

namespace rastek::putback {

// The bytes a source holds now where the record says an image of it lies, read through the sector
// layout it was taken out with, from the stretches a put-back would write. Only the sectors around
// the image are read, so that looking at one image of a large disc costs what the image does.
struct SourceBytes {
    enum class Outcome {
        Read,
        Missing,     // the source is gone
        Unreadable,  // it can't be opened or read (errno in `error`)
        NotThere,    // it holds no data at the offset, ends before the image does, or is no
                     // regular file (which is never opened)
    };
    Outcome outcome = Outcome::Read;
    std::vector<std::uint8_t> bytes;  // the image's length, for Read
    int error = 0;
};

SourceBytes readRecordedBytes(const RecordedImage& image, FileLayer& files = posixFileLayer());

} // namespace rastek::putback
