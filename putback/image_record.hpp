#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "decode/tim_decoder.hpp"
#include "disc/disc_file_index.hpp"
#include "engine/image_sink.hpp"
#include "json_names.hpp"

namespace rastek::putback {

// The compressed disc image an image's disc came in.
struct ContainerFacts {
    std::string kind;   // "chd", "pbp", "ecm"
    unsigned disc = 0;  // in a container of several discs, from 1; 0 when it holds one
    unsigned track = 1;
};

// What a listing says of one image. The command line's listing and the record of an output
// directory, written by the command line and by the window alike, are made of these fields.
struct ImageFacts {
    std::string path;  // the input file, as the user named it
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint8_t mode = 0;
    decode::LayoutResult layout;  // the image's bytes read as a picture
    std::string sha256;           // the digest's 32 bytes
    // The disc file that holds the image, where the input is a disc image with a file system.
    std::optional<disc::DiscFileLocation> discFile;
    // Damaged sectors of a disc image that the image's bytes were read through.
    SectorDamage damage;
    std::optional<ContainerFacts> container;
};

// The facts of `image` that the search gives, shown as `path`; the layout, digest and disc file
// are left to be filled in.
ImageFacts foundImageFacts(const FoundImage& image, std::string path);

// The facts of an image written to the file `file`, named by `path`, with its digest: the file is
// read a piece at a time, whatever its size. `error` is set (an errno) when it can't be read.
ImageFacts writtenImageFacts(const FoundImage& image, std::string path, const std::string& file, int& error);

// The JSON object of an image: every field is set here.
nlohmann::ordered_json imageRecord(const ImageFacts& facts);

// One line of JSON Lines; never throws on odd bytes.
std::string jsonLine(const nlohmann::ordered_json& record);

} // namespace rastek::putback
