#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/image_sink.hpp"
#include "engine/run_host.hpp"

namespace rastek::cli {

// Prints one line per image, PATH<TAB>OFFSET<TAB>LENGTH<TAB>MODE, and writes no files.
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
};

} // namespace rastek::cli
