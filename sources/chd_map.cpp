/*
 * Turns the compressed hunk map of a CHD into one entry a hunk. decodeHunkMap takes everything
 * from one BitReader in a fixed order: the code lengths from which MapCode fills its table, then
 * the symbols of all hunks, then the fields those symbols call for, so no stage can move ahead of
 * another. Each entry is also laid out as 12 bytes for a running CRC, which has to equal the
 * header's at the end. Reads do not fail by themselves; overrun() is asked after them.
 */
#include "chd_map.hpp"

#include <array>

#include "byte_order.hpp"
#include "crc16.hpp"

namespace rastek::sources {
namespace {

// The symbols of the map's first part: one a hunk, with two that repeat the one before.
enum Symbol : std::uint8_t {
    // Values 0 to 4 are the same as those of HunkEntry::Kind, because decodeHunkMap casts such a
    // symbol straight to a kind.
    kCodec0 = 0, kCodec3 = 3, kUncompressed = 4, kCopy = 5, kParent = 6, kRepeatShort = 7,
    kRepeatLong = 8, kCopyLast = 9, kCopyNext = 10, kParentSame = 11, kParentLast = 12,
    kParentNext = 13, kSymbols = 16,
};

// Bits taken most significant first; past the end every bit reads as 0 and the stream is marked
// overrun.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // A count of 0 gives 0 and takes nothing, which is how a field width of 0 in the map's header
    // works.
    std::uint64_t read(unsigned count)
    {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < count; ++i) value = value << 1 | bit(position_ + i);
        position_ += count;
        return value;
    }
    // Does not move the position, so looking past the end for a short last code does not count as
    // an overrun.
    std::uint32_t peek(unsigned count) const
    {
        std::uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i) value = value << 1 | bit(position_ + i);
        return value;
    }
    void skip(unsigned count) { position_ += count; }
    // Standing exactly at the end is no overrun: 3 bytes may be read up to position 24, and only
    // position 25 marks them.
    bool overrun() const { return position_ > bytes_.size() * 8; }

private:
    unsigned bit(std::uint64_t at) const
    {
        return at < bytes_.size() * 8 ? bytes_[at / 8] >> (7 - at % 8) & 1 : 0;
    }

    std::span<const std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
};

// The map's Huffman code: 16 symbols of at most 8 bits. Code lengths come as 4-bit numbers, where
// a 1 escapes: 1 1 is a length of 1, 1 L N is N + 3 symbols of length L. Codes are canonical,
// handed out from the longest codes down, each length's codes counting up.
class MapCode {
public:
    static constexpr unsigned kMaxBits = 8;

    bool readTree(BitReader& bits)
    {
        std::array<std::uint8_t, kSymbols> lengths{};
        for (unsigned symbol = 0; symbol < kSymbols;) {
            auto length = std::uint8_t(bits.read(4));
            unsigned repeat = 1;
            if (length == 1) {
                length = std::uint8_t(bits.read(4));
                if (length != 1) repeat = unsigned(bits.read(4)) + 3;
            }
            // Refused before anything is written, since a run past the 16th symbol would write
            // beyond `lengths`.
            if (symbol + repeat > kSymbols) return false;
            for (; repeat > 0; --repeat) lengths[symbol++] = length;
        }
        return !bits.overrun() && build(lengths);
    }

    // The next symbol; kSymbols where the bits are no code.
    unsigned decode(BitReader& bits) const
    {
        // One lookup of 8 bits finds a code of any length, because build() fills every entry that
        // begins with it. Only the code's own length is then skipped; bits that are no code skip
        // all 8.
        const Entry entry = table_[bits.peek(kMaxBits)];
        bits.skip(entry.length == 0 ? kMaxBits : unsigned(entry.length));
        return entry.length == 0 ? unsigned(kSymbols) : unsigned(entry.symbol);
    }

private:
    struct Entry {
        std::uint8_t symbol = 0;
        std::uint8_t length = 0;  // 0: no code begins with these bits
    };

    // Gives each length its first code, then fills the table in symbol order. With one symbol of
    // length 1 and two of length 2, the longer ones get 00 and 01, and start becomes 2 / 2 = 1, so
    // the short one gets 1.
    bool build(const std::array<std::uint8_t, kSymbols>& lengths)
    {
        std::array<unsigned, kMaxBits + 1> count{}, next{};
        for (const std::uint8_t length : lengths) {
            if (length > kMaxBits) return false;
            ++count[length];
        }
        unsigned start = 0;
        for (unsigned length = kMaxBits; length > 0; --length) {
            const unsigned total = start + count[length];
            // Codes of one length pair up under prefixes a bit shorter, so an odd total leaves
            // half a pair. Length 1 has no shorter prefix and may be odd.
            if (length != 1 && total % 2 != 0) return false;
            next[length] = start;
            start = total / 2;
        }
        for (unsigned symbol = 0; symbol < kSymbols; ++symbol) {
            const unsigned length = lengths[symbol];
            if (length == 0) continue;
            const unsigned code = next[length]++;
            const unsigned shift = kMaxBits - length;
            // More codes than the bits allow would run off the table: a third code of length 1 is
            // 2, and (2 + 1) << 7 is 384, above 256.
            if ((code + 1) << shift > table_.size()) return false;
            // The code 01 of length 2 has a shift of 6 and fills entries 64 to 127.
            for (unsigned at = code << shift; at < (code + 1) << shift; ++at)
                table_[at] = {std::uint8_t(symbol), std::uint8_t(length)};
        }
        return true;
    }

    std::array<Entry, 1u << kMaxBits> table_{};
};

// The symbol of every hunk, the repeats spelled out.
std::variant<std::vector<std::uint8_t>, std::string> readSymbols(BitReader& bits, const MapCode& code,
                                                                  std::uint64_t hunkCount)
{
    std::vector<std::uint8_t> symbols;
    symbols.reserve(std::size_t(hunkCount));
    std::uint8_t last = 0;
    while (symbols.size() < hunkCount) {
        const unsigned symbol = code.decode(bits);
        // A repeat gives the last symbol to this hunk and to 2 + N (short) or 18 + N (long,
        // N of two symbols) more.
        std::uint64_t repeat = 1;
        // A short repeat with N = 2 covers 5 hunks; a long one with symbols 1 and 4 covers 19 + 16
        // + 4 = 39. Where a count is no code, repeat becomes 512, above the largest real value of
        // 274, so that the check below refuses it.
        if (symbol == kRepeatShort) {
            const unsigned count = code.decode(bits);
            repeat = count >= kSymbols ? kSymbols * kSymbols * 2 : 3 + count;
        } else if (symbol == kRepeatLong) {
            const unsigned high = code.decode(bits);
            const unsigned low = code.decode(bits);
            repeat = high >= kSymbols || low >= kSymbols ? kSymbols * kSymbols * 2 : 19 + (high << 4) + low;
        } else if (symbol < kSymbols) {
            // The symbol itself is kept, not what it led to, so a repeated kCopyNext moves on by
            // one hunk each time.
            last = std::uint8_t(symbol);
        }
        // Asked first, so that a stream that ends early is reported as short and not as holding an
        // undefined code.
        if (bits.overrun()) return std::string("the map is cut short");
        if (symbol >= kSymbols || repeat > 19 + 255) return std::string("the map holds a code it does not define");
        for (; repeat > 0 && symbols.size() < hunkCount; --repeat) symbols.push_back(last);
    }
    return symbols;
}

// Big-endian: kind in 1 byte, length in 3, offset in 6, CRC in 2. This is the form the map's CRC
// covers, so its layout cannot change.
void appendEntryBytes(std::array<std::uint8_t, 12>& raw, std::uint8_t kind, std::uint32_t length,
                      std::uint64_t offset, std::uint16_t crc)
{
    raw[0] = kind;
    for (int i = 0; i < 3; ++i) raw[std::size_t(1 + i)] = std::uint8_t(length >> (16 - 8 * i));
    for (int i = 0; i < 6; ++i) raw[std::size_t(4 + i)] = std::uint8_t(offset >> (40 - 8 * i));
    raw[10] = std::uint8_t(crc >> 8);
    raw[11] = std::uint8_t(crc);
}

} // namespace

std::variant<std::vector<HunkEntry>, std::string> decodeHunkMap(std::span<const std::uint8_t> header,
                                                                std::span<const std::uint8_t> stored,
                                                                const MapLayout& layout)
{
    if (header.size() < kMapHeaderBytes) return std::string("the map is cut short");
    // Where the first stored hunk begins. Stored hunks follow one another in map order, so the
    // stream gives lengths and no offsets.
    std::uint64_t offset = loadBigEndian(header.data() + 4, 6);
    const auto mapCrc = std::uint16_t(loadBigEndian(header.data() + 10, 2));
    const unsigned lengthBits = header[12], copyBits = header[13], parentBits = header[14];
    if (lengthBits > 32 || copyBits > 32 || parentBits > 32) return std::string("the map's field widths are impossible");

    BitReader bits(stored);
    MapCode code;
    if (!code.readTree(bits)) return std::string("the map's code is damaged");
    auto symbols = readSymbols(bits, code, layout.hunkCount);
    if (auto* reason = std::get_if<std::string>(&symbols)) return *reason;

    std::vector<HunkEntry> entries;
    entries.reserve(std::size_t(layout.hunkCount));
    std::uint16_t crc = kCrc16Start;
    std::uint64_t lastCopy = 0;
    std::array<std::uint8_t, 12> raw{};
    for (const std::uint8_t symbol : std::get<std::vector<std::uint8_t>>(symbols)) {
        const std::uint64_t hunk = entries.size();
        HunkEntry entry;
        if (symbol <= kCodec3 || symbol == kUncompressed) {
            entry.kind = HunkEntry::Kind(symbol);
            entry.offset = offset;
            // An uncompressed hunk has no length in the stream; reading one would shift every
            // later field.
            entry.length = symbol == kUncompressed ? layout.hunkBytes : std::uint32_t(bits.read(lengthBits));
            entry.crc = std::uint16_t(bits.read(16));
            offset += entry.length;
            if (entry.length > layout.hunkBytes)
                return "hunk " + std::to_string(hunk) + " is stored in more bytes than it holds";
            // An entry that passes leaves the running offset at or below fileSize.
            if (entry.offset + entry.length > layout.fileSize)
                return "hunk " + std::to_string(hunk) + " lies beyond the end of the file";
        } else if (symbol == kCopy || symbol == kCopyLast || symbol == kCopyNext) {
            // kCopyLast takes the same source again and kCopyNext the one after it: after a copy
            // of hunk 100 they mean 100 and 101.
            if (symbol == kCopy) lastCopy = bits.read(copyBits);
            else if (symbol == kCopyNext) ++lastCopy;
            entry.kind = HunkEntry::Kind::Copy;
            entry.offset = lastCopy;
            // Strictly earlier, so that the lookup in `entries` below finds an entry already
            // there.
            if (lastCopy >= hunk)
                return "hunk " + std::to_string(hunk) + " repeats a hunk that does not come before it";
        } else {
            return std::string("it needs a parent CHD (its map refers to one)");
        }
        if (bits.overrun()) return std::string("the map is cut short");
        // The CRC counts every form of copy as kCopy, with length and CRC 0 and the source hunk as
        // the map names it. It has to be taken before the offset is redirected below.
        const std::uint8_t storedKind = entry.kind == HunkEntry::Kind::Copy ? std::uint8_t(kCopy) : symbol;
        appendEntryBytes(raw, storedKind, entry.length, entry.offset, entry.crc);
        crc = crc16(raw.data(), raw.size(), crc);
        // One step is enough because earlier entries are already redirected: if hunk 5 copies 2, a
        // hunk 9 that copies 5 gets 2.
        if (entry.kind == HunkEntry::Kind::Copy && entries[std::size_t(entry.offset)].kind == HunkEntry::Kind::Copy)
            entry.offset = entries[std::size_t(entry.offset)].offset;
        entries.push_back(entry);
    }
    if (crc != mapCrc) return std::string("the map's CRC does not match it");
    return entries;
}

} // namespace rastek::sources
