#pragma once

#include <cstdint>

#include "engine/written_images.hpp"

// Writes NAME.PNG beside each image that an extraction job writes, from the image's file. An
// image that is no picture (or whose PNG name someone took meanwhile) gets none; a PNG file that
// can't be written ends the run as a failed write.
class PngBesideImages final : public rastek::OutputObserver {
public:
    rastek::SinkStatus imageWritten(const rastek::FoundImage& image, const std::string& path) override;
    void imageLeftOut(const rastek::LeftOutCopy&) override {}

    std::int64_t written() const { return written_; }

private:
    std::int64_t written_ = 0;
};
