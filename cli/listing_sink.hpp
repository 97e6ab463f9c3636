#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "disc/disc_file_index.hpp"
#include "engine/image_sink.hpp"
#include "engine/run_host.hpp"

namespace rastek::cli {

// Prints one line per image, PATH<TAB>OFFSET<TAB>LENGTH<TAB>MODE<TAB>DISC FILE, and writes no
// files. The offset is the image's first byte in the file; the disc file, where the file is a
// disc image with an ISO 9660 file system, is the name of the file that holds the image and the
// image's offset in it (/DATA/CHARA.BIN;1@14848), otherwise empty.
class ListingSink final : public ImageSink {
public:
    ListingSink(std::FILE* out, RunHost& host, std::int32_t& totalCount);

    void setPathPrefix(std::string prefix) { prefix_ = std::move(prefix); }

    SinkStatus beginImage(const FoundImage& image) override;
    bool wantsBytes() const override { return false; }
    bool write(const std::uint8_t*, std::size_t) override { return true; }
    SinkStatus finishImage() override { return SinkStatus::Ok; }
    void discardImage() override {}

private:
    std::FILE* out_;
    RunHost& host_;
    std::int32_t& totalCount_;
    std::string prefix_;
    disc::DiscNames discNames_;
};

} // namespace rastek::cli
