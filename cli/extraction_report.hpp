#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "decode/png_batch.hpp"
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
    WorkPool* pool = nullptr;  // where the PNG files are written; none: on the search's thread
    std::vector<decode::Rgba> tableApart;  // the PNG colours of images without a table of their own
};

// Follows the images of an extraction: writes the PNG beside each and prints its JSON line. The
// PNG files are written on the pool while the search goes on; what follows each (its messages,
// its line in the record, its JSON line) comes in the order of the images.
class ExtractionReport final : public OutputObserver {
public:
    ExtractionReport(std::FILE* out, TerminalHost& host, ReportOptions options);

    void setPathPrefix(std::string prefix) { prefix_ = std::move(prefix); }
    std::int64_t pngFiles() const { return pngFiles_; }
    std::int64_t imagesWithoutPng() const { return imagesWithoutPng_; }

    SinkStatus imageWritten(const FoundImage& image, const std::string& path) override;
    void imageLeftOut(const LeftOutCopy& copy) override;
    SinkStatus runEnding() override;

private:
    // What is known of a written image before its PNG is.
    struct Written {
        std::string path;  // its TIM file
        std::optional<putback::ImageFacts> facts;  // with a JSON line or the record
        std::optional<putback::ImageRecorder::Line> line;  // with the record
    };

    // Only a JSON line and the record name the disc file; reading a disc's file system is not
    // free.
    disc::DiscNameLookup discFileOf(const FoundImage& image);
    // Runs `then` in the order of the images, once the PNG beside `pngBeside` (when given) is
    // written.
    SinkStatus follow(const std::string* pngBeside, decode::PngBatch::FollowUp then);
    SinkStatus failureSoFar();
    bool finishImage(Written& image, const decode::BesideOutcome* png);
    // The PNG file's name goes to `pngName` when it was written; false when it could not be.
    bool notePng(const std::string& path, const decode::BesideOutcome& outcome,
                 std::optional<std::string>& pngName);
    bool recordImage(const std::string& source, putback::ImageRecorder::Line line,
                     const std::optional<std::string>& pngName);

    std::FILE* out_;
    TerminalHost& host_;
    ReportOptions options_;
    std::string prefix_;
    disc::DiscNames discNames_{host_};
    std::optional<putback::ImageRecorder> recorder_;
    std::int64_t pngFiles_ = 0;
    std::int64_t imagesWithoutPng_ = 0;
    decode::PngBatch pngs_;
};

} // namespace rastek::cli
