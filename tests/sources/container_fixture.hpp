#pragma once

// Discs for the container tests, made by the project's disc generator, and the helpers that read
// a container whole.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sources/disc_container.hpp"
#include "tests/support/test_disc.hpp"

namespace rastek::test {

// One track of a disc as a cue sheet names it ("MODE2/2352") and its bytes in the .bin.
struct FixtureTrack {
    std::string cueType;
    Bytes bytes;
};

struct FixtureDisc {
    std::vector<FixtureTrack> tracks;

    Bytes bin() const;
    std::string cue(const std::string& binName) const;
};

// Three tracks: the test disc in Mode 2 (Form 1 and Form 2 sectors, a sector with a damaged
// sync), 151 sectors of audio, the test disc in Mode 1.
FixtureDisc mixedDisc();
// The test disc's 2,048-byte sectors as one Mode 1 track.
FixtureDisc cookedDisc();

// Bytes of a file, and a file of bytes.
Bytes readWhole(const std::filesystem::path& path);
void writeWhole(const std::filesystem::path& path, const Bytes& bytes);

// A container opened from a file, holding the file open while it lives.
class OpenedFile {
public:
    explicit OpenedFile(const std::filesystem::path& path, unsigned threads = 1);
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    const std::string& refusal() const { return opened_.refusal; }
    std::size_t discCount() const { return opened_.discs.size(); }
    sources::DiscContainer& disc(std::size_t index = 0) { return *opened_.discs.at(index); }

private:
    int fd_ = -1;
    sources::OpenedContainer opened_;
};

// The whole decoded disc, read in pieces of `chunk` bytes.
Bytes readAll(sources::DiscContainer& disc, std::size_t chunk = std::size_t(1) << 20);

} // namespace rastek::test
