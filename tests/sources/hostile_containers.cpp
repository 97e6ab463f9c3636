/*
 * Makes spoiled CHD, PBP and ECM files, each paired with a part of the message expected from its
 * reader. The CHD cases either overwrite bytes of a good file or decode its hunk map, change the
 * entries and have MapWriter write them anew, with a fresh CRC, at the end of the file. The PBP
 * cases spoil a newly encoded file each, and the ECM ones are mostly written record by record.
 * Each spoiling works on its own copy, so the cases don't affect one another.
 */
#include "hostile_containers.hpp"

#include <algorithm>
#include <functional>

#include "sources/byte_order.hpp"
#include "sources/crc16.hpp"
#include "tools/ecmgen/ecm_encoder.hpp"
#include "tools/pbpgen/pbp_encoder.hpp"

namespace rastek::test {
namespace {

using sources::HunkEntry;

// Writes a map as chdman does, with every symbol coded in 4 bits (all sixteen codes of length 4).
class MapWriter {
public:
    // One writer makes one map: map() adds to the bits already written and never clears them.
    explicit MapWriter(std::uint32_t hunkBytes) : hunkBytes_(hunkBytes) {}

    // Puts the lowest `count` bits of `value` into the stream, highest first, starting a new zero
    // byte when the last is full. On an empty stream bits(5, 4) gives 0x50, and bits(3, 4) after
    // it makes that 0x53.
    void bits(std::uint64_t value, unsigned count)
    {
        for (unsigned i = count; i > 0; --i) {
            if (bitCount_ % 8 == 0) bytes_.push_back(0);
            if (value >> (i - 1) & 1) bytes_.back() |= std::uint8_t(0x80 >> (bitCount_ % 8));
            ++bitCount_;
        }
    }

    // The stored hunks lie one after the other from the first one's offset on, as the map gives
    // no offsets of its own.
    Bytes map(const std::vector<HunkEntry>& entries, const std::vector<std::uint8_t>& symbols)
    {
        // A first offset of 1000 with lengths of 300 and 200 puts the stored hunks at 1000 and
        // 1300. Changing entry 0's offset therefore moves all of them, while a change to a later
        // stored hunk's offset is lost.
        std::uint64_t running = entries.empty() ? 0 : entries[0].offset;
        // Sixteen codes of 4 bits use up all the 4-bit patterns, so each symbol's code is its own
        // number and can be written as it is.
        for (int i = 0; i < 16; ++i) bits(4, 4);
        for (const std::uint8_t symbol : symbols) bits(symbol, 4);
        std::uint16_t crc = sources::kCrc16Start;
        // All symbols come before the first hunk's fields. There must be at least as many symbols
        // as entries, as both are read by the same index.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            HunkEntry e = entries[i];
            const std::uint8_t symbol = symbols[i];
            if (symbol <= 4) {
                // Symbol 4 is a hunk stored uncompressed: its length is the hunk size, so only its
                // CRC goes into the map.
                if (symbol == 4) e.length = hunkBytes_;
                e.offset = running;
                running += e.length;
                if (symbol < 4) bits(e.length, 24);
                bits(e.crc, 16);
            } else {
                // Here the offset is the entry's own and isn't replaced by the running one. For
                // symbol 5 it is the number of the hunk copied, and only its low 24 bits are
                // written.
                bits(e.offset, 24);
            }
            // The map's CRC runs over the entries in this 12-byte form (symbol, 3 bytes of length,
            // 6 of offset, 2 of CRC), not over the packed bits. It takes in the values as changed,
            // so a spoiled length or hunk CRC of a stored hunk doesn't make the map's own CRC
            // fail.
            std::uint8_t raw[12] = {std::uint8_t(symbol)};
            for (int b = 0; b < 3; ++b) raw[1 + b] = std::uint8_t(e.length >> (16 - 8 * b));
            for (int b = 0; b < 6; ++b) raw[4 + b] = std::uint8_t(e.offset >> (40 - 8 * b));
            raw[10] = std::uint8_t(e.crc >> 8);
            raw[11] = std::uint8_t(e.crc);
            crc = sources::crc16(raw, sizeof raw, crc);
        }
        Bytes out(16, 0);
        setBe(out, 0, bytes_.size(), 4);
        setBe(out, 4, entries.empty() ? 0 : entries[0].offset, 6);
        setBe(out, 10, crc, 2);
        // The widths in bits of the lengths and offsets, which must match the 24 given to bits()
        // above.
        out[12] = 24;
        out[13] = 24;
        out[14] = 24;
        out.insert(out.end(), bytes_.begin(), bytes_.end());
        return out;
    }

private:
    std::uint32_t hunkBytes_;
    Bytes bytes_;
    std::uint64_t bitCount_ = 0;
};

void setLe32(Bytes& file, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) file[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

} // namespace

// Overwrites in place and never grows the file, so `at + bytes` must lie within it. Bits of
// `value` above that width are dropped.
void setBe(Bytes& file, std::size_t at, std::uint64_t value, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; ++i) file[at + i] = std::uint8_t(value >> (8 * (bytes - 1 - i)));
}

std::vector<std::uint8_t> symbolsOf(const std::vector<HunkEntry>& entries)
{
    std::vector<std::uint8_t> symbols;
    // Works because the values of an entry's kind are the symbols the map uses.
    for (const HunkEntry& e : entries) symbols.push_back(std::uint8_t(e.kind));
    return symbols;
}

std::uint64_t ChdParts::mapOffset() const { return sources::loadBigEndian(chd_.data() + 40, 8); }
std::uint32_t ChdParts::hunkBytes() const { return sources::loadBe32(chd_.data() + 56); }

std::vector<HunkEntry> ChdParts::entries() const
{
    const std::uint64_t at = mapOffset();
    const auto stored = sources::loadBe32(chd_.data() + at);
    // Rounded up, so that a last, partly filled hunk counts: 100,000 bytes in hunks of 19,584 make
    // 6.
    const std::uint64_t hunks = (sources::loadBigEndian(chd_.data() + 32, 8) + hunkBytes() - 1) / hunkBytes();
    auto map = sources::decodeHunkMap(std::span(chd_).subspan(std::size_t(at), 16),
                                      std::span(chd_).subspan(std::size_t(at) + 16, stored),
                                      {hunks, hunkBytes(), chd_.size()});
    // Throws if the decoder refused the map, so this is for a CHD whose map is good.
    return std::get<std::vector<HunkEntry>>(map);
}

Bytes ChdParts::withMap(const std::vector<HunkEntry>& entries, const std::vector<std::uint8_t>& symbols) const
{
    Bytes file = chd_;
    // Must come before the map is added, while the size is still the place where it will begin.
    // The hunks and the old map stay where they are, which keeps the hunks' offsets valid.
    setBe(file, 40, file.size(), 8);
    const Bytes map = MapWriter(hunkBytes()).map(entries, symbols);
    file.insert(file.end(), map.begin(), map.end());
    return file;
}

Bytes ChdParts::withField(std::size_t at, std::uint64_t value, std::size_t bytes) const
{
    Bytes file = chd_;
    setBe(file, at, value, bytes);
    return file;
}

std::vector<HostileContainer> hostileChds(const ChdParts& chd)
{
    const Bytes& good = chd.chd();
    // The symbols are handed over apart from the entries because they alone decide which fields
    // map() writes; turning a hunk into a copy takes a change to both.
    const auto spoiledMap = [&](const std::function<void(std::vector<HunkEntry>&, std::vector<std::uint8_t>&)>& spoil) {
        auto map = chd.entries();
        auto symbols = symbolsOf(map);
        spoil(map, symbols);
        return chd.withMap(map, symbols);
    };
    Bytes hardDisk = good;
    // The header's field at 48 leads to the first metadata entry, which begins with its
    // four-letter tag.
    std::copy_n("GDDD", 4, hardDisk.begin() + std::ptrdiff_t(sources::loadBigEndian(good.data() + 48, 8)));
    Bytes badMapCrc = good;
    badMapCrc[chd.mapOffset() + 10] ^= 0x01;
    Bytes garbledHunk = good;
    const HunkEntry tenth = chd.entries()[10];
    // A CD hunk begins with one bit per frame, rounded up to bytes, then the length of its
    // compressed sector data. Hunks of 19,584 bytes hold 8 frames of 2,448, so the length is at
    // byte 1. Only the hunk's data changes, and the map stays good.
    setBe(garbledHunk, std::size_t(tenth.offset) + (chd.hunkBytes() / 2448 + 7) / 8, 0xFFFF, 2);
    return {
        {"CHD of version 4", chd.withField(12, 4, 4), "version 4"},
        {"CHD of version 6", chd.withField(12, 6, 4), "version 6"},
        {"CHD with a parent", chd.withField(110, 0x1234, 2), "parent"},
        {"CHD of hunks of 4 GiB", chd.withField(56, 0xFFFFF690, 4), "larger than any CD CHD"},
        {"CHD of hunks of no whole frames", chd.withField(56, 19585, 4), "not made of CD frames"},
        {"CHD of another codec", chd.withField(16, 0x7A6C6962, 4), "'zlib'"},
        {"CHD of a hard disk", hardDisk, "a hard disk"},
        {"CHD with metadata beyond the file", chd.withField(48, 0x7FFFFFFF, 8), "beyond the end"},
        {"CHD with a map beyond the file", chd.withField(40, 0x7FFFFFFF, 8), "cut short"},
        {"CHD cut before its map", Bytes(good.begin(), good.begin() + std::ptrdiff_t(chd.mapOffset() + 8)), "cut short"},
        {"CHD cut inside its header", Bytes(good.begin(), good.begin() + 60), "cut short"},
        {"CHD whose map's CRC fails", badMapCrc, "CRC"},
        {"CHD with a hunk longer than the file",
         spoiledMap([](auto& map, auto&) { map[3].length += 0x7FFFFF; }), "more bytes than it holds"},
        {"CHD with hunks running past its end",
         spoiledMap([&](auto& map, auto&) { map[0].offset = good.size() - 10; }), "beyond the end"},
        {"CHD with a copy of a later hunk",
         spoiledMap([](auto& map, auto& symbols) { symbols[5] = 5; map[5].offset = 9; }), "does not come before"},
        {"CHD with a copy of itself",
         spoiledMap([](auto& map, auto& symbols) { symbols[5] = 5; map[5].offset = 5; }), "does not come before"},
        {"CHD with a hunk of a parent",
         spoiledMap([](auto& map, auto& symbols) { symbols[7] = 6; map[7].offset = 0; }), "parent"},
        {"CHD whose CRCs fail everywhere", spoiledMap([](auto& map, auto&) {
             for (HunkEntry& entry : map) entry.crc ^= 0x5555;
         }), ""},
        {"CHD with a garbled hunk", garbledHunk, ""},
    };
}

std::vector<HostileContainer> hostilePbps(const Bytes& raw)
{
    const auto spoiled = [&](const std::function<void(Bytes&)>& spoil) {
        // Encoded anew for each case, so a spoiling finds the index entries where the encoder put
        // them.
        Bytes file = pbpgen::encodePbp({{raw}});
        spoil(file);
        return file;
    };
    // An index entry has its block's offset first and the length 4 bytes on. 0x9301 is 37,633, one
    // byte more than 16 sectors of 2,352.
    return {
        {"PBP encrypted", spoiled([](Bytes& f) {
             // Stops 0x800 bytes short of the index, which stays readable.
             for (std::size_t i = 0; i < 0x3000; ++i) f[pbpgen::indexEntryAt(f, 0, 0) - 0x3800 + i] ^= std::uint8_t(i * 7 + 1);
         }), "encrypted"},
        {"PBP with a block beyond the file", spoiled([](Bytes& f) { setLe32(f, pbpgen::indexEntryAt(f, 0, 3), 0x7FFFFFF0); }),
         "beyond the end"},
        {"PBP with a block longer than 16 sectors",
         spoiled([](Bytes& f) { setLe32(f, pbpgen::indexEntryAt(f, 0, 1) + 4, 0x9301); }), "more bytes"},
        {"PBP whose blocks overlap", spoiled([](Bytes& f) { setLe32(f, pbpgen::indexEntryAt(f, 0, 2), 0); }), "overlaps"},
        {"PBP without a disc image", spoiled([](Bytes& f) { setLe32(f, 0x24, 0x10); }), "no PlayStation disc"},
        {"PBP whose PSAR lies beyond the file", spoiled([](Bytes& f) { setLe32(f, 0x24, 0xFFFFFF00); }), "beyond its end"},
        {"PBP cut short in its index", spoiled([](Bytes& f) { f.resize(pbpgen::indexEntryAt(f, 0, 0) + 100); }), "cut short"},
        {"PBP of a PSP game", spoiled([](Bytes& f) {
             // Takes only the low two bytes of the PSAR's offset, which must therefore be under 64
             // KiB.
             std::copy_n("NPUMDIMG", 8, f.begin() + std::ptrdiff_t(f[0x24] | f[0x25] << 8));
         }), "PSP game"},
    };
}

std::vector<HostileContainer> hostileEcms()
{
    const auto withRecords = [](const std::function<void(Bytes&)>& records) {
        Bytes file = {'E', 'C', 'M', 0};
        records(file);
        return file;
    };
    Bytes cut = ecmgen::encodeEcm(TestDisc().raw(SectorLayout::Raw2352, true).raw);
    cut.resize(cut.size() / 2);
    // The 5,000 zero bytes give the huge counts some data to start on, though far too little. In
    // the case beyond 32 bits, the first byte brings 5 bits of the count and each later one 7, so
    // five bytes already make 33. A literal record of count 0 is the end mark.
    return {
        {"ECM with a count near 2^32",
         withRecords([](Bytes& f) { ecmgen::appendRecordHeader(f, 1, 0xFFFFFFFE); f.resize(f.size() + 5000); }),
         "runs past the end"},
        {"ECM with a literal count near 2^32",
         withRecords([](Bytes& f) { ecmgen::appendRecordHeader(f, 0, 0xFFFFFFFF); f.resize(f.size() + 5000); }),
         "runs past the end"},
        {"ECM with a count beyond 32 bits", withRecords([](Bytes& f) { f.insert(f.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}); }),
         "beyond 32 bits"},
        {"ECM without its end mark", withRecords([](Bytes& f) { ecmgen::appendRecordHeader(f, 0, 3); f.insert(f.end(), {1, 2, 3}); }),
         "cut short"},
        {"ECM of the end mark alone", withRecords([](Bytes& f) { ecmgen::appendRecordHeader(f, 0, 0); }), "no data"},
        {"ECM cut short in a sector record", cut, "cut short"},
    };
}

} // namespace rastek::test
