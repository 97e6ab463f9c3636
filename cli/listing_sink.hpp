#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "decode/sha256_digest.hpp"
#include "disc/disc_file_index.hpp"
#include "decode/tim_decoder.hpp"
#include "engine/first_images.hpp"
#include "engine/image_sink.hpp"
#include "putback/image_record.hpp"
#include "terminal_host.hpp"

namespace rastek::cli {

struct ListingOptions {
    bool json = false;    // JSON Lines instead of tab-separated lines
    bool unique = false;  // marks each image whose bytes equal an earlier one's
};

// Prints one line per image and writes no files: PATH<TAB>OFFSET<TAB>LENGTH<TAB>MODE<TAB>DISC FILE.
// The offset is the image's first byte in the file; the disc file, where the file is a disc image
// with an ISO 9660 file system, is the name of the file that holds the image and the image's
// offset in it (/DATA/CHARA.BIN;1@14848), otherwise empty. With `unique`, a line ends in one more
// column: empty for an image seen first, PATH@OFFSET of the first for a copy.
class ListingSink final : public ImageSink {
public:
    ListingSink(std::FILE* out, TerminalHost& host, std::int32_t& totalCount, ListingOptions options = {});

    void setPathPrefix(std::string prefix) { prefix_ = std::move(prefix); }
    std::int64_t copies() const { return copies_; }

    SinkStatus beginImage(const FoundImage& image) override;
    // The bytes are read only when the listing needs them.
    bool wantsBytes() const override { return options_.json || options_.unique; }
    bool write(const std::uint8_t* data, std::size_t count) override;
    SinkStatus finishImage() override;
    void discardImage() override {}

private:
    void printLine(const std::optional<FirstImage>& first);

    std::FILE* out_;
    TerminalHost& host_;
    std::int32_t& totalCount_;
    ListingOptions options_;
    std::string prefix_;
    disc::DiscNames discNames_{host_};
    putback::ImageFacts facts_;
    decode::TimHeaderCapture capture_;
    decode::Sha256Digest digest_;
    // The first image of each digest: its path and offset.
    FirstImages firstImages_;
    std::int64_t copies_ = 0;
};

} // namespace rastek::cli
