#pragma once

// Discs for the container tests, made by the project's disc generator, and the helpers that read
// a container whole.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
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

// A chdman the tests run, and where it comes from.
struct Chdman {
    const char* name;
    const char* path;
    const char* installedBy;
};
extern const Chdman kDebianChdman;  // 0.251: cdlz, cdzl, cdfl
extern const Chdman kNpmChdman;     // 0.289: cdzs too

// A CHD the tests make: with which chdman, codecs and hunk size, of the mixed disc or the
// cooked one.
struct ChdCase {
    const char* name;
    const Chdman* tool;
    const char* codecs;  // nullptr: chdman's own choice
    const char* hunkBytes = nullptr;
    bool cooked = false;
};

inline std::ostream& operator<<(std::ostream& out, const ChdCase& c) { return out << c.name; }

// Why `tool` can't be run ("chdman 0.289 is not installed at ...: it comes with ..."), or empty.
std::string missingTool(const Chdman& tool);
// A test that needs `tool` fails where it is missing in CI (CI=true), and skips elsewhere.
#define RASTEK_REQUIRE_CHDMAN(tool)                                                                \
    do {                                                                                           \
        if (const std::string missing = ::rastek::test::missingTool(tool); !missing.empty()) {    \
            if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") FAIL() << missing; \
            GTEST_SKIP() << missing;                                                               \
        }                                                                                          \
    } while (false)

// Makes `chd` of the cue sheet `cue` in `directory` with `tool` (codecs and hunk size of chdman's
// choice when empty), and extracts it again as `out.cue` and `out.bin`: chdman's output, or why
// it failed.
std::string makeAndExtractChd(const Chdman& tool, const std::filesystem::path& directory, const std::string& cue,
                              const std::string& chd, const std::string& codecs = {},
                              const std::string& hunkBytes = {});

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
