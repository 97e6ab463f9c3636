// Writes a disc image of raw 2,352-byte sectors that makes the search judge almost the whole file
// at once: Mode 2 sectors alternating between Form 1 (data) and Form 2, so that no two data
// sectors stand together, and at the start of the first data sector a 16-bit image header whose
// pixel block claims seven eighths of the data. The rest of the data is zeros. Lists the image,
// as `rastek --list` prints it after the path: OFFSET<TAB>LENGTH<TAB>MODE.
//
//   make-hostile-disc OUTPUT SIZE_MIB

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/discgen/raw_sector.hpp"

namespace {

using namespace rastek;
using namespace rastek::discgen;

constexpr std::uint32_t kWidth = 32768;  // 16-bit units of a row

// The header of a 16-bit image whose pixel block holds at most `bytes` bytes, and its length.
Bytes imageHeader(std::uint64_t bytes, std::uint64_t& length)
{
    const auto height = std::uint32_t(std::min<std::uint64_t>(bytes / (2 * kWidth), 65535));
    const auto length1 = std::uint32_t(12 + std::uint64_t(2) * kWidth * height);
    length = std::uint64_t(length1) + 8;
    const std::uint8_t header[20] = {0x10, 0, 0, 0, 2, 0, 0, 0,
                                     std::uint8_t(length1), std::uint8_t(length1 >> 8),
                                     std::uint8_t(length1 >> 16), std::uint8_t(length1 >> 24),
                                     0, 0, 0, 0,
                                     std::uint8_t(kWidth), std::uint8_t(kWidth >> 8),
                                     std::uint8_t(height), std::uint8_t(height >> 8)};
    return Bytes(header, header + sizeof header);
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint64_t sizeMiB = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 0;
    if (argc != 3 || sizeMiB == 0) {
        std::fprintf(stderr, "usage: make-hostile-disc OUTPUT SIZE_MIB\n");
        return 2;
    }
    const auto sectors = std::uint32_t((sizeMiB << 20) / kRawSector);
    const std::uint64_t dataBytes = std::uint64_t(sectors / 2) * kSectorUserData;
    std::uint64_t length = 0;
    Bytes first = imageHeader(dataBytes / 8 * 7, length);
    first.resize(kSectorUserData);
    const Bytes zeros(kSectorUserData, 0), form2(kForm2Data, 0);

    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "make-hostile-disc: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    bool written = true;
    Bytes chunk;
    for (std::uint32_t lsn = 0; lsn < sectors && written; ++lsn) {
        if (lsn % 2) appendSector(chunk, SectorLayout::Raw2352, SectorKind::Form2, lsn, form2);
        else appendSector(chunk, SectorLayout::Raw2352, SectorKind::Form1, lsn, lsn == 0 ? first : zeros);
        if (chunk.size() >= (1 << 20) || lsn + 1 == sectors) {
            written = std::fwrite(chunk.data(), 1, chunk.size(), out) == chunk.size();
            chunk.clear();
        }
    }
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "make-hostile-disc: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    // The header lies at the start of sector 0's user data, after the sync, header and subheader.
    std::printf("24\t%" PRIu64 "\t2\n", length);
    return 0;
}
