#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "extract_flags.hpp"
#include "lenient_header.hpp"
#include "sector_layout.hpp"

namespace rastek {

// One image the scanner accepted. `name` is the input file as listed in the current directory,
// `path` the same file as reached from the directory the engine call started in. `offset` is
// where the image's first byte lies in the file; `layout` tells how the file was read (a disc
// image of raw sectors holds the image's bytes in the user data of its sectors).
struct FoundImage {
    const std::string& name;
    const std::string& path;
    std::uint64_t offset;
    std::uint64_t length;
    std::uint8_t mode;
    SectorLayout layout = SectorLayout::Plain;
    // Sectors of a disc image whose headers were damaged and whose user data was read at their
    // neighbours' place: the image may hold damaged bytes there. Null when there are none.
    const SectorDamage* damage = nullptr;
    // How the search took it, for a record that lets it be put back the same way: the switches of
    // the header test, and the framing asked for (by the run's switch, or by the cue sheet line
    // `readingBy` names: "PATH: TRACK 01 MODE1/2048"; empty when the run's switch asked).
    ExtractFlags flags = 0;
    Recognition recognition = Recognition::Regular;
    SectorReading reading = SectorReading::Auto;
    std::string_view readingBy;
};

enum class SinkStatus { Ok, CannotCreate, CannotWrite, Cancelled };

// Where accepted images go: the output files, or a listing that writes nothing.
class ImageSink {
public:
    virtual ~ImageSink() = default;

    virtual SinkStatus beginImage(const FoundImage& image) = 0;
    // False when the image's bytes are not needed; the scanner then copies nothing.
    virtual bool wantsBytes() const = 0;
    // False when fewer bytes were written than given (errno tells why).
    virtual bool write(const std::uint8_t* data, std::size_t count) = 0;
    // Completes the image: Ok, CannotWrite (errno tells why), or, when the name it was to get
    // was taken meanwhile and no other one could be had, CannotCreate or Cancelled.
    virtual SinkStatus finishImage() = 0;
    // Drops the image begun last, leaving nothing of it behind.
    virtual void discardImage() = 0;
};

} // namespace rastek
