#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "first_images.hpp"
#include "image_digest.hpp"
#include "image_sink.hpp"

namespace rastek {

// The images written in one run, by the digest of their bytes, each with its file, its offset
// and the name it was written under: an image whose digest is among them is a copy.
class WrittenImages {
public:
    explicit WrittenImages(ImageDigest& digest) : digest_(digest) {}

    ImageDigest& digest() { return digest_; }
    // Put before the paths of the images remembered from now on (the input as the user named it).
    void setPathPrefix(std::string prefix) { prefix_ = std::move(prefix); }
    // The image first written with this digest; none for a new image.
    std::optional<FirstImage> firstOf(const std::string& digest) const { return firsts_.find(digest); }
    void remember(const std::string& digest, const FoundImage& image, const std::string& name);
    // The memory the table of digests takes.
    std::size_t tableBytes() const { return firsts_.bytes(); }
    void countCopy() { ++copies_; }
    std::int64_t copies() const { return copies_; }

private:
    ImageDigest& digest_;
    std::string prefix_;
    FirstImages firsts_;
    std::int64_t copies_ = 0;
};

// An image left out as a copy of one written before.
struct LeftOutCopy {
    const FoundImage& image;
    FirstImage first;          // the image written first with the same bytes
    std::string firstPath;     // its output file
    const std::string& digest;  // of both
};

// Told what became of each image that an output writer finished.
class OutputObserver {
public:
    virtual ~OutputObserver() = default;

    // The image is complete under `path`. Anything but Ok ends the run with that failure (errno
    // tells why), as when a file written beside the image could not be.
    virtual SinkStatus imageWritten(const FoundImage& image, const std::string& path) = 0;
    // The image equals one written before and was not written again.
    virtual void imageLeftOut(const LeftOutCopy& copy) = 0;
    // The engine call ends: what is still to be done for its images (files written beside them
    // on other threads) is done before it returns. CannotWrite (errno tells why) makes a call
    // that went well end as a failed write.
    virtual SinkStatus runEnding() { return SinkStatus::Ok; }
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
