#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decode/tim_decoder.hpp"
#include "engine/image_sink.hpp"
#include "sources/sector_layout.hpp"

namespace rastek::vram {

// One image of the video-memory view: where its bytes lie and what its headers say. The
// pictures themselves are read again whenever they are drawn, never kept.
struct ImagePlace {
    std::string name;             // as the view lists it: the TIM file's name, or FILE@OFFSET
    std::string path;             // the file that holds it
    std::uint64_t offset = 0;     // where its first byte lies in that file
    std::uint64_t length = 0;     // its bytes
    SectorLayout layout = SectorLayout::Plain;  // how the file's bytes are read
    std::optional<decode::TimLayout> tim;       // nothing when it is no picture
    decode::DecodeReason error;                 // why, then
};

using ImagePlaces = std::vector<ImagePlace>;

// The most images a view holds (more than a disc's video memory could show at once a hundred
// times over): beyond them the view says how many it left out.
inline constexpr std::size_t kMostImages = 65536;

struct Places {
    ImagePlaces places;
    std::uint64_t leftOut = 0;  // images beyond kMostImages
};

// The TIM files of `directory` (names ending in .TIM in any case), in the order of the file list,
// each as one image read from its headers.
Places placesOfDirectory(const std::string& directory);

// The image of the TIM file at `path` as a place of its own.
ImagePlace placeOfTimFile(const std::string& path, const std::string& name);

// The bytes of an image, read whole through its file's sector layout; or why they can't be had.
struct ImageBytes {
    std::vector<std::uint8_t> bytes;
    decode::DecodeReason error;  // empty when read
};
ImageBytes readImageBytes(const ImagePlace& place);

// Where the images of a search go: each found image's place, its headers captured as its bytes
// pass, nothing written. Keeps at most kMostImages places.
class PlacesSink final : public ImageSink {
public:
    SinkStatus beginImage(const FoundImage& image) override;
    bool wantsBytes() const override { return true; }
    bool write(const std::uint8_t* data, std::size_t count) override;
    SinkStatus finishImage() override;
    void discardImage() override { current_.reset(); }

    // The places found so far, in file order; taken out, the sink starts empty.
    Places take();

private:
    std::optional<ImagePlace> current_;
    decode::TimHeaderCapture capture_;
    Places found_;
};

} // namespace rastek::vram
