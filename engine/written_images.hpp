#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "digest_table.hpp"
#include "image_digest.hpp"
#include "image_sink.hpp"

namespace rastek {

// The images written in one run, by the digest of their bytes, with the name each was written
// under first: an image whose digest is among them is a copy.
class WrittenImages {
public:
    explicit WrittenImages(ImageDigest& digest) : digest_(digest) {}

    ImageDigest& digest() { return digest_; }
    // The name the image with this digest was written under; nullptr for a new image.
    const std::string* firstOf(const std::string& digest) const;
    void remember(const std::string& digest, const std::string& name);
    // The memory the table of digests takes.
    std::size_t tableBytes() const { return table_.bytes(); }
    void countCopy() { ++copies_; }
    std::int64_t copies() const { return copies_; }

private:
    ImageDigest& digest_;
    // The digests, each with the index of its name; names are kept once each.
    DigestTable table_;
    std::vector<std::string> names_;
    std::int64_t copies_ = 0;
};

// Told what became of each image that an output writer finished.
class OutputObserver {
public:
    virtual ~OutputObserver() = default;

    // The image is complete under `path`. Anything but Ok ends the run with that failure (errno
    // tells why), as when a file written beside the image could not be.
    virtual SinkStatus imageWritten(const FoundImage& image, const std::string& path) = 0;
    // The image equals the one written under `firstName` and was not written again.
    virtual void imageLeftOut(const FoundImage& image, const std::string& firstName) = 0;
};

struct OutputOptions {
    // Images equal to one already written are left out. Such a run names an image only once
    // its bytes are all seen, so that a copy takes no number.
    WrittenImages* unique = nullptr;
    OutputObserver* observer = nullptr;
    // Files written beside each image under its name with these extensions (".PNG"): a name is
    // free only when nothing exists under any of them either.
    std::vector<std::string> companionExtensions;
};

} // namespace rastek
