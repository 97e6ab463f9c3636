#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "extract_flags.hpp"
#include "lenient_header.hpp"
#include "platform/file_layer.hpp"
#include "sources/sector_layout.hpp"

namespace rastek {

// Where an image lies whose input file is a compressed disc image (CHD, PBP, ECM): its offset
// counts in the raw disc that the container holds, the .bin its own tools write, track after
// track.
struct ContainerPlace {
    const char* kind = "";  // "chd", "pbp", "ecm"
    unsigned disc = 0;      // its number in a container of several discs, from 1; 0 when it holds one
    unsigned track = 1;
    // Reads the decoded disc (through any descriptor) while the image is begun or written.
    FileLayer* decoded = nullptr;
    std::uint64_t decodedSize = 0;
    // Tells this opening of a container from every other, for what is kept of a disc between images.
    std::uint64_t opening = 0;
};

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
    // The container's disc and track; null for any other file.
    const ContainerPlace* container = nullptr;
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
