// Writes a disc image of raw sectors for the search benchmark: an ISO 9660 file system whose
// large file holds the mixed content of make-bench-file in Mode 2 Form 1 sectors, every eighth
// sector of it a Form 2 sector of audio, as a movie file interleaves them. Lists, on standard
// output, the images in it as `rastek --list` prints them after the path:
// OFFSET<TAB>LENGTH<TAB>MODE<TAB>DISC FILE@OFFSET IN IT. The same size gives the same file.
//
//   make-bench-disc OUTPUT SIZE_MIB [2352|2448|2336]

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mixed_content.hpp"
#include "tools/discgen/iso_layout.hpp"
#include "tools/discgen/raw_sector.hpp"

namespace {

using namespace rastek;
using namespace rastek::discgen;

constexpr std::uint32_t kSeed = 20261216;
constexpr std::uint32_t kInterleave = 8;  // every eighth sector of the large file is Form 2

struct FoundImage {
    std::uint64_t streamOffset;
    std::size_t length;
    unsigned mode;
};

// Hands out the mixed content 2,048 bytes at a time and notes its images; the last piece that
// does not fit is replaced with random bytes.
class ContentStream {
public:
    explicit ContentStream(std::uint64_t size) : size_(size), content_(kSeed) {}

    Bytes nextSector()
    {
        Bytes sector;
        while (sector.size() < kSectorUserData) {
            if (pending_.empty()) refill();
            const std::size_t take = std::min(pending_.size(), kSectorUserData - sector.size());
            sector.insert(sector.end(), pending_.begin(), pending_.begin() + std::ptrdiff_t(take));
            pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(take));
        }
        return sector;
    }
    const std::vector<FoundImage>& images() const { return images_; }

private:
    void refill()
    {
        bench::Segment segment = content_.next();
        const std::uint64_t room = size_ > produced_ ? size_ - produced_ : 0;
        if (segment.bytes.size() > room) {
            segment.bytes = timgen::randomBytes(std::max<std::size_t>(std::size_t(room), kSectorUserData), kSeed);
            segment.imageMode.reset();
        }
        if (segment.imageMode) images_.push_back({produced_, segment.bytes.size(), *segment.imageMode});
        produced_ += segment.bytes.size();
        pending_ = std::move(segment.bytes);
    }

    std::uint64_t size_;
    std::uint64_t produced_ = 0;
    bench::MixedContent content_;
    Bytes pending_;
    std::vector<FoundImage> images_;
};

SectorLayout layoutFromText(const char* text)
{
    const std::string value = text;
    if (value == "2352") return SectorLayout::Raw2352;
    if (value == "2448") return SectorLayout::Raw2448;
    if (value == "2336") return SectorLayout::Raw2336;
    return SectorLayout::Plain;
}

} // namespace

int main(int argc, char** argv)
{
    const SectorLayout layout = argc == 4 ? layoutFromText(argv[3]) : SectorLayout::Raw2352;
    const std::uint64_t sizeMiB = argc >= 3 ? std::strtoull(argv[2], nullptr, 10) : 0;
    if (argc < 3 || argc > 4 || sizeMiB == 0 || layout == SectorLayout::Plain) {
        std::fprintf(stderr, "usage: make-bench-disc OUTPUT SIZE_MIB [2352|2448|2336]\n");
        return 2;
    }
    const std::uint64_t sectors = (sizeMiB << 20) / sectorSize(layout);
    const std::string bootText = "BOOT = cdrom:\\GAME.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n";
    IsoLayout iso({{"SYSTEM.CNF", bootText.size()}, {"DATA/GAME.BIN", 0}});
    const std::uint64_t fileSectors = sectors - iso.metadataSectors() - 1;
    iso = IsoLayout({{"SYSTEM.CNF", bootText.size()}, {"DATA/GAME.BIN", fileSectors * kSectorUserData}});
    const IsoEntry& game = iso.files()[1];

    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "make-bench-disc: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const std::uint64_t dataSectors = fileSectors - fileSectors / kInterleave;
    ContentStream content(dataSectors * kSectorUserData);
    std::vector<std::uint64_t> streamSectorAt;   // raw offset of each content sector's data
    std::vector<std::uint32_t> streamSectorLsn;
    std::uint64_t rawSize = 0;
    bool written = true;
    Bytes sector;
    for (std::uint32_t lsn = 0; lsn < iso.sectorCount() && written; ++lsn) {
        sector.clear();
        if (lsn < iso.metadataSectors()) {
            const auto from = iso.metadata().begin() + std::ptrdiff_t(std::size_t(lsn) * kSectorUserData);
            appendSector(sector, layout, SectorKind::Form1, lsn, Bytes(from, from + kSectorUserData));
        } else if (lsn < game.lsn) {
            Bytes boot(bootText.begin(), bootText.end());
            boot.resize(kSectorUserData);
            appendSector(sector, layout, SectorKind::Form1, lsn, boot);
        } else if ((lsn - game.lsn) % kInterleave == kInterleave - 1) {
            appendSector(sector, layout, SectorKind::Form2, lsn, timgen::randomBytes(kForm2Data, lsn));
        } else {
            streamSectorAt.push_back(rawSize + userDataOffset(layout, SectorKind::Form1));
            streamSectorLsn.push_back(lsn);
            appendSector(sector, layout, SectorKind::Form1, lsn, content.nextSector());
        }
        written = std::fwrite(sector.data(), 1, sector.size(), out) == sector.size();
        rawSize += sector.size();
    }
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "make-bench-disc: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    for (const FoundImage& image : content.images()) {
        const std::uint64_t index = image.streamOffset / kSectorUserData, within = image.streamOffset % kSectorUserData;
        const std::uint64_t inFile = std::uint64_t(streamSectorLsn[index] - game.lsn) * kSectorUserData + within;
        std::printf("%" PRIu64 "\t%zu\t%u\t%s@%" PRIu64 "\n", streamSectorAt[index] + within,
                    image.length, image.mode, game.isoPath.c_str(), inFile);
    }
    return 0;
}
