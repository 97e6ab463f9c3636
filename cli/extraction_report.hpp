#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/written_images.hpp"
#include "putback/image_record.hpp"
#include "putback/image_recorder.hpp"
#include "terminal_host.hpp"

namespace rastek::cli {

struct ReportOptions {
    bool png = false;     // NAME.PNG beside each image written
    bool json = false;    // a JSON line for each image written or left out
    bool unique = false;  // copies are left out (their JSON lines name the image first written)
    putback::RecordWriter* record = nullptr;  // where each image came from, for putting it back
};

// Follows the images of an extraction: writes the PNG beside each and prints its JSON line.
class ExtractionReport final : public OutputObserver {
public:
    ExtractionReport(std::FILE* out, TerminalHost& host, ReportOptions options);

    void setPathPrefix(std::string prefix) { prefix_ = std::move(prefix); }
    std::int64_t pngFiles() const { return pngFiles_; }
    std::int64_t imagesWithoutPng() const { return imagesWithoutPng_; }

    SinkStatus imageWritten(const FoundImage& image, const std::string& path) override;
    void imageLeftOut(const LeftOutCopy& copy) override;

private:
    // Only a JSON line and the record name the disc file; reading a disc's file system is not
    // free.
    disc::DiscNameLookup discFileOf(const FoundImage& image);
    SinkStatus cannotReadBack(const std::string& path, int error);
    // The PNG file's name goes to `pngName` when it is written.
    SinkStatus writePng(const std::string& path, std::optional<std::string>& pngName);
    SinkStatus recordImage(const FoundImage& image, const putback::ImageFacts& facts, const std::string& timName,
                           const std::optional<std::string>& pngName);

    std::FILE* out_;
    TerminalHost& host_;
    ReportOptions options_;
    std::string prefix_;
    disc::DiscNames discNames_{host_};
    std::optional<putback::ImageRecorder> recorder_;
    std::int64_t pngFiles_ = 0;
    std::int64_t imagesWithoutPng_ = 0;
};

} // namespace rastek::cli
