#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decode/png_batch.hpp"
#include "disc/disc_file_index.hpp"
#include "engine/run_host.hpp"
#include "engine/written_images.hpp"
#include "platform/work_pool.hpp"
#include "putback/image_recorder.hpp"

// What the Options tab's switches add to each image that an extraction job writes, from the
// image's file: NAME.PNG beside it ("PNG も書き出す"), and its line in the record of the output
// directory ("書き戻せるように記録する"), the same line as the command line's --record writes. An
// image's file is read a piece at a time, whatever its size. An image that is no picture (or
// can't be read back, or whose PNG name someone took meanwhile) gets no PNG file; a PNG file or a
// line that can't be written, or an image that can't be read for its line, ends the run as a
// failed write. The PNG files are written on a pool while the search goes on (`threads` in all, the
// window's among them, as makeWorkPool counts them), and each image's line follows its PNG, in
// the order of the images; the window's events go through while a PNG is waited for.
class ImageExtras final : public rastek::OutputObserver {
public:
    // `record` is open, or nullptr when nothing is recorded; `host` is asked for Cancel while a
    // disc's file system is read for the record's disc-file names.
    ImageExtras(bool png, rastek::putback::RecordWriter* record, rastek::RunHost& host, unsigned threads);

    rastek::SinkStatus imageWritten(const rastek::FoundImage& image, const std::string& path) override;
    void imageLeftOut(const rastek::LeftOutCopy&) override {}
    rastek::SinkStatus runEnding() override;

    std::int64_t pngFiles() const { return pngFiles_; }
    // Where the record's disc-file names were given up at the lookup's limits: "PATH: why", once
    // for each image file.
    const std::vector<std::string>& discNameNotices() const { return discNameNotices_; }

private:
    // The image's PNG is done (`png`, or null without PNG files): its line goes into the record.
    bool finishImage(std::optional<rastek::putback::ImageRecorder::Line>& line,
                     const rastek::decode::BesideOutcome* png);
    rastek::SinkStatus readFacts(const rastek::FoundImage& image, const std::string& path,
                                 rastek::putback::ImageFacts& facts);
    rastek::SinkStatus failureSoFar();

    bool png_;
    std::optional<rastek::putback::ImageRecorder> recorder_;
    std::optional<rastek::disc::DiscNames> discNames_;  // with the record only: reading them is not free
    std::int64_t pngFiles_ = 0;
    std::vector<std::string> discNameNotices_;
    std::unique_ptr<rastek::WorkPool> pool_;
    rastek::decode::PngBatch pngs_;
};
