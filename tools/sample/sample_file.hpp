#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/timgen/tim_builder.hpp"

namespace rastek::sample {

using timgen::Bytes;

// A file built piece by piece, which remembers where it put what.
class SampleFile {
public:
    // An image that the default search finds.
    void addImage(const Bytes& image, std::string note);
    // An image that only the given command-line switch lets through.
    void addSwitchImage(const Bytes& image, std::string option, std::string note);
    // Bytes that begin with 10 00 00 but are no image.
    void addRejected(const Bytes& bytes, std::string note);

    void addRandom(std::size_t count);
    void addZeros(std::size_t count);
    // `count` times 10 00 00 followed by a few random bytes.
    void addFalseStarts(std::size_t count);
    // Little-endian 32-bit numbers below 32, as in game data; every 16 reads 10 00 00 00.
    void addSmallNumberTable(std::size_t entries);
    // One random byte when needed, so that the next piece starts at an odd offset.
    void makeSizeOdd();

    const Bytes& bytes() const { return bytes_; }
    void printContents(std::FILE* out) const;

private:
    struct Piece {
        std::size_t offset;
        std::size_t length;
        unsigned mode;
        std::string option;  // empty: found without any switch; "-": never an image
        std::string note;
    };

    void addPiece(const Bytes& bytes, std::string option, std::string note);
    std::uint32_t nextSeed() { return seed_++; }

    Bytes bytes_;
    std::vector<Piece> pieces_;
    std::uint32_t seed_ = 1000;
};

} // namespace rastek::sample
