// Fuzz target: the disc-file names of a disc whose directories are any bytes. The input's first
// byte places the root directory (sector 18 and on), the second gives its size (1 to 8 sectors),
// the third how the disc is framed (plain, raw Mode 2, raw Mode 1 and Mode 2 in turn, 2,336-byte
// sectors); the rest are the disc's sectors from 18 on, behind a primary volume descriptor that
// names that root. Records may point anywhere, Rock Ridge entries included. The walk ends, never
// reads past what it holds (the sanitizers watch), each raw sector's data is found where the
// disc was framed, and every byte is named by the extent that begins last before it (the first
// met of those that begin together), as a plain look over all extents says.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "disc/disc_file_index.hpp"
#include "tools/discgen/raw_disc.hpp"

namespace {

using namespace rastek;

constexpr std::uint32_t kFirstSector = 18;

void check(bool condition, const char* what)
{
    if (condition) return;
    std::fprintf(stderr, "disc fuzz: %s\n", what);
    std::abort();
}

void putBoth32(discgen::Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
        b[at + 7 - std::size_t(i)] = std::uint8_t(v >> (8 * i));
    }
}

discgen::Bytes discOf(std::uint32_t rootLsn, std::uint32_t rootSize, const std::uint8_t* data, std::size_t size)
{
    discgen::Bytes iso(std::size_t(kFirstSector) * 2048 + (size + 2047) / 2048 * 2048, 0);
    std::copy(data, data + size, iso.begin() + std::ptrdiff_t(kFirstSector) * 2048);
    const std::size_t pvd = 16 * 2048;
    iso[pvd] = 1;
    std::memcpy(&iso[pvd + 1], "CD001", 5);
    iso[pvd + 6] = 1;
    iso[pvd + 156] = 34;
    putBoth32(iso, pvd + 156 + 2, rootLsn);
    putBoth32(iso, pvd + 156 + 10, rootSize);
    iso[pvd + 156 + 25] = 2;
    iso[pvd + 156 + 32] = 1;
    iso[17 * 2048] = 255;
    std::memcpy(&iso[17 * 2048 + 1], "CD001", 5);
    return iso;
}

// The extent that holds `discByte` by a look over all of them.
const disc::FileExtent* ownerOf(const disc::IsoTree& tree, std::uint64_t discByte)
{
    const disc::FileExtent* owner = nullptr;
    for (const disc::FileExtent& file : tree.files())
        if (file.begin() <= discByte && discByte < file.end() && (!owner || file.begin() > owner->begin()))
            owner = &file;
    return owner;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    static const SectorLayout kLayouts[] = {SectorLayout::Plain, SectorLayout::Raw2352,
                                            SectorLayout::Raw2352, SectorLayout::Raw2336};
    const SectorLayout layout = kLayouts[data[2] & 3];
    const bool mixed = (data[2] & 3) == 2;
    const discgen::Bytes iso = discOf(kFirstSector + data[0], 2048u * (1 + data[1] % 8), data + 3, size - 3);
    const auto kindOf = [mixed](std::uint32_t lsn) {
        return mixed && lsn % 2 ? discgen::SectorKind::Mode1 : discgen::SectorKind::Form1;
    };
    discgen::RawDisc raw;
    if (layout != SectorLayout::Plain)
        raw = discgen::wrapImage(iso, layout, kindOf, {}, discgen::ErrorCodes::Zero);
    const discgen::Bytes& file = layout == SectorLayout::Plain ? iso : raw.raw;

    const int fd = ::memfd_create("rastek-disc-fuzz", MFD_CLOEXEC);
    check(fd >= 0 && ::write(fd, file.data(), file.size()) == ssize_t(file.size()), "memfd");
    const auto disc = disc::DiscSectors::open("/proc/self/fd/" + std::to_string(fd), layout, file.size());
    ::close(fd);
    check(disc.has_value(), "a primary volume descriptor not found");
    const disc::DiscFileIndex index = disc::DiscFileIndex::read(*disc, [] { return false; });

    for (std::uint64_t discByte = 0; discByte < iso.size() + 4096; discByte += 61) {
        if (layout != SectorLayout::Plain && discByte < iso.size())
            check(disc->discByteAt(raw.rawOffset(discByte)) == discByte, "a sector's data found elsewhere");
        const auto location = index.locate(discByte);
        const disc::FileExtent* owner = ownerOf(index.tree(), discByte);
        check(location.has_value() == (owner != nullptr), "named where no extent is, or not named");
        if (owner)
            check(location->path == index.tree().pathOf(*owner) &&
                      location->offset == owner->fileOffset + (discByte - owner->begin()),
                  "named by another extent than the one that begins last before the byte");
    }
    return 0;
}
