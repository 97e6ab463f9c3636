// Writes a file whose candidates make the search read their second lengths beyond the block: a
// 4-bit header every 24 bytes, 10 00 00 00 08 00 00 00 and a colour table length L1, then twelve
// 01 bytes. Each candidate's second length, 8 + L1 bytes on, falls on the 01 bytes of a later
// unit and reads 0x01010101: odd, so never an image. The file holds no image at all. Patterns:
//
//   beyond       every L1 = 1,280,044: every second length just beyond the block
//   alternating  second lengths 1.5 MiB and 4.5 MiB ahead in turn: two places 3 MiB apart, so
//                that consecutive candidates never share a window
//   round[K]     second lengths 1.5, 3, 4.5, ... MiB ahead in turn, at K places (default 6), so
//                that with more places than the read-ahead keeps windows for the records are
//                gathered a block at a time
//   scatter[N]   second lengths anywhere ahead at random, or within N MiB of the header: no two
//                candidates share a window (within 1 MiB, colour tables no larger than the
//                console's video memory, as in every real image)
//   sparse[N]    second lengths anywhere ahead at random, a header only every N units of 24 bytes
//                (default 171, about 4 KiB): every window read for one, no two sharing one
//   lenient      the lenient test's worst case: every 24 bytes a 16-bit header with junk in its
//                flag word (10 00 00 00 02 F5 6F 00) whose length covers its rectangle of
//                1,024 x 1,024 units, so that the lenient test takes it for an image of 2 MiB;
//                one unit in every 65,536 (1.5 MiB apart) a 4-bit header that the regular test
//                could take (its second length, not a multiple of 4, turns it down), so that
//                every lenient image would hold one and the search must look ahead for it
//
// With --raw the same bytes are the data of a disc image of raw 2,352-byte Mode 2 Form 1
// sectors (EDC and ECC left zero), so that the second lengths are read through the sectors.
//
//   make-hostile-file OUTPUT SIZE_MIB [beyond|alternating|round[K]|scatter[N]|sparse[N]|lenient] [--raw]

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tools/discgen/raw_sector.hpp"

namespace {

using namespace rastek;

constexpr std::size_t kUnit = 24;

enum class Pattern { Beyond, Alternating, Round, Scatter, Sparse, Lenient };

// L1 = 12 + 2 x 1,024 x 1,024 = 0x0020000C, width and height 1,024.
const std::uint8_t kLenient[kUnit] = {0x10, 0, 0, 0, 2, 0xF5, 0x6F, 0, 0x0C, 0, 0x20, 0,
                                      0,    0, 0, 0, 0, 4,    0,    4, 1,    1, 1,    1};
// One table of 16 colours, L1 = 44; the second length, 44 bytes on, reads 02 F5 6F 00: not a
// multiple of 4.
const std::uint8_t kRegularLookingHeader[kUnit] = {0x10, 0, 0, 0, 8, 0, 0, 0, 0x2C, 0, 0, 0,
                                                   0,    0, 0, 0, 16, 0, 1, 0, 1,   1, 1, 1};

// L1 = 12 + 32 k puts the second length at 20 + 32 k bytes from the header, which lands on the
// unit's 01 bytes (offset 12 or 20) unless k % 3 == 1.
std::uint32_t lengthReaching(std::uint64_t distance)
{
    std::uint64_t k = distance > 20 ? (distance - 20) / 32 : 0;
    if (k % 3 == 1) ++k;
    return std::uint32_t(12 + 32 * k);
}

std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

class Units {
public:
    // `number`: the places of `round`, the reach in MiB of `scatter` (0: to the file's end), the
    // units from one header to the next of `sparse`.
    Units(Pattern pattern, std::uint64_t number, std::uint64_t size)
        : pattern_(pattern), number_(number), size_(size)
    {
    }

    // The bytes [at, at + count) of the stream of units.
    void fill(std::uint8_t* out, std::uint64_t at, std::size_t count) const
    {
        for (std::uint64_t unitStart = at - at % kUnit; unitStart < at + count; unitStart += kUnit) {
            std::uint8_t unit[kUnit];
            unitAt(unitStart, unit);
            for (std::size_t i = 0; i < kUnit; ++i)
                if (unitStart + i >= at && unitStart + i < at + count) out[unitStart + i - at] = unit[i];
        }
    }

private:
    void unitAt(std::uint64_t unitStart, std::uint8_t* unit) const
    {
        if (pattern_ == Pattern::Lenient) {
            const bool regular = (unitStart / kUnit) % 65536 == 21845;
            std::memcpy(unit, regular ? kRegularLookingHeader : kLenient, kUnit);
            return;
        }
        if (pattern_ == Pattern::Sparse && (unitStart / kUnit) % number_ != 0) {
            std::memset(unit, 1, kUnit);
            return;
        }
        const std::uint8_t head[8] = {0x10, 0, 0, 0, 8, 0, 0, 0};
        std::memcpy(unit, head, 8);
        std::memset(unit + 12, 1, 12);
        const std::uint32_t l1 = length1(unitStart);
        for (int i = 0; i < 4; ++i) unit[8 + i] = std::uint8_t(l1 >> (8 * i));
    }

    std::uint32_t length1(std::uint64_t at) const
    {
        switch (pattern_) {
        case Pattern::Beyond: return 1'280'044;
        case Pattern::Alternating: return lengthReaching((at / kUnit) % 2 ? 4608 * 1024 : 1536 * 1024);
        case Pattern::Round: return lengthReaching((1 + (at / kUnit) % number_) * 1536 * 1024);
        case Pattern::Scatter:
        case Pattern::Sparse: {
            std::uint64_t room = size_ > at + 64 ? size_ - at - 64 : 1;
            if (pattern_ == Pattern::Scatter && number_ > 0) room = std::min(room, number_ << 20);
            return lengthReaching(std::min<std::uint64_t>(mix(at) % room, 0xF0000000u));
        }
        case Pattern::Lenient: break;
        }
        return 0;
    }

    Pattern pattern_;
    std::uint64_t number_;
    std::uint64_t size_;
};

// `prefix` alone, leaving `number` as it is, or followed by a number from 1 to 4,096.
bool parseWithNumber(std::string_view name, std::string_view prefix, std::uint64_t& number)
{
    if (!name.starts_with(prefix)) return false;
    name.remove_prefix(prefix.size());
    if (name.empty()) return true;
    char* end = nullptr;
    const std::string digits(name);
    number = std::strtoull(digits.c_str(), &end, 10);
    return *end == '\0' && number >= 1 && number <= 4096;
}

bool parsePattern(std::string_view name, Pattern& pattern, std::uint64_t& number)
{
    if (name == "beyond") pattern = Pattern::Beyond;
    else if (name == "alternating") pattern = Pattern::Alternating;
    else if (number = 6; parseWithNumber(name, "round", number)) pattern = Pattern::Round;
    else if (number = 0; parseWithNumber(name, "scatter", number)) pattern = Pattern::Scatter;
    else if (number = 171; parseWithNumber(name, "sparse", number)) pattern = Pattern::Sparse;
    else if (name == "lenient") pattern = Pattern::Lenient;
    else return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Pattern pattern = Pattern::Beyond;
    std::uint64_t number = 0;
    bool raw = false;
    bool usage = argc < 3 || argc > 5;
    for (int i = 3; i < argc && !usage; ++i) {
        if (std::string_view(argv[i]) == "--raw") raw = true;
        else usage = !parsePattern(argv[i], pattern, number);
    }
    const std::uint64_t sizeMiB = usage ? 0 : std::strtoull(argv[2], nullptr, 10);
    if (sizeMiB == 0) {
        std::fprintf(stderr, "usage: make-hostile-file OUTPUT SIZE_MIB [beyond|alternating|round[K]|scatter[N]|sparse[N]|lenient] [--raw]\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "make-hostile-file: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    // In raw sectors the data is 2,048 bytes a sector: the same number of sectors as the size.
    const std::uint64_t size = raw ? (sizeMiB << 20) / discgen::kRawSector * kSectorUserData : sizeMiB << 20;
    const Units units(pattern, number, size);
    std::vector<std::uint8_t> data, chunk;
    bool written = true;
    std::uint32_t lsn = 0;
    for (std::uint64_t at = 0; at < size && written;) {
        data.resize(std::size_t(std::min<std::uint64_t>(std::uint64_t(1) << 20, size - at)));
        units.fill(data.data(), at, data.size());
        at += data.size();
        if (raw) {
            chunk.clear();
            for (std::size_t s = 0; s < data.size(); s += kSectorUserData)
                discgen::appendSector(chunk, SectorLayout::Raw2352, discgen::SectorKind::Form1, lsn++,
                                      {data.data() + s, kSectorUserData}, discgen::ErrorCodes::Zero);
            written = std::fwrite(chunk.data(), 1, chunk.size(), out) == chunk.size();
        } else {
            written = std::fwrite(data.data(), 1, data.size(), out) == data.size();
        }
    }
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "make-hostile-file: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}
