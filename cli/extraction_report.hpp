#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "engine/written_images.hpp"
#include "image_record.hpp"
#include "terminal_host.hpp"

namespace rastek::cli {

struct ReportOptions {
    bool png = false;     // NAME.PNG beside each image written
    bool json = false;    // a JSON line for each image written or left out
    bool unique = false;  // copies are left out (their JSON lines name the image first written)
};

// Follows the images of an extraction: writes the PNG beside each and prints its JSON line.
class ExtractionReport final : public OutputObserver {
public:
    ExtractionReport(std::FILE* out, TerminalHost& host, ReportOptions options);

    void setPathPrefix(std::string prefix) { prefix_ = std::move(prefix); }
    std::int64_t pngFiles() const { return pngFiles_; }
    std::int64_t imagesWithoutPng() const { return imagesWithoutPng_; }

    SinkStatus imageWritten(const FoundImage& image, const std::string& path) override;
    void imageLeftOut(const FoundImage& image, const std::string& firstName) override;

private:
    // Only a JSON line names the disc file; reading a disc's file system is not free.
    disc::DiscNameLookup discFileOf(const FoundImage& image);
    SinkStatus cannotReadBack(const std::string& path, int error);
    SinkStatus writePng(const std::string& path, std::span<const std::uint8_t> bytes,
                        const decode::LayoutResult& layout);

    std::FILE* out_;
    TerminalHost& host_;
    ReportOptions options_;
    std::string prefix_;
    disc::DiscNames discNames_{host_};
    // By output name, for the JSON lines of copies left out; kept only when there are such lines.
    std::unordered_map<std::string, ImageFacts> written_;
    std::int64_t pngFiles_ = 0;
    std::int64_t imagesWithoutPng_ = 0;
};

} // namespace rastek::cli
