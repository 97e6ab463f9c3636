/*
 * Encodes a disc image in the ECM format, leaving out bytes of CD sectors that a decoder can
 * compute again. encodeEcm walks the image in steps of 2,352 bytes, sectorType classes each step,
 * and Writer gathers neighbouring items of one type into records. A sector that could not be
 * rebuilt exactly is kept as literal bytes. An end mark and an EDC over the whole image close the
 * output.
 */
#include "ecm_encoder.hpp"

#include <algorithm>
#include <cstring>

#include "tools/discgen/raw_sector.hpp"
#include "tools/discgen/sector_codes.hpp"

namespace rastek::ecmgen {
namespace {

constexpr std::size_t kSector = 2352;
constexpr std::uint8_t kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};

enum Type : unsigned { kLiteral = 0, kMode1 = 1, kForm1 = 2, kForm2 = 3 };

// Whether the sector's codes are what computing them gives, so that it can be rebuilt: besides
// them, a Mode 1 sector's eight reserved bytes are zero and a Mode 2 one's two subheader copies
// agree, as the rebuilt sector has them.
bool rebuildable(const std::uint8_t* sector, Type type)
{
    // writeSectorCodes leaves these bytes alone, so the comparison at the end would not notice a
    // non-zero one.
    if (type == kMode1 && std::any_of(sector + 2068, sector + 2076, [](std::uint8_t b) { return b != 0; }))
        return false;
    if (type != kMode1 && std::memcmp(sector + 16, sector + 20, 4) != 0) return false;
    std::uint8_t copy[kSector];
    std::memcpy(copy, sector, kSector);
    using discgen::SectorKind;
    discgen::writeSectorCodes(copy, type == kMode1 ? SectorKind::Mode1 : type == kForm1 ? SectorKind::Form1 : SectorKind::Form2);
    return std::memcmp(copy, sector, kSector) == 0;
}

// The type of the sector at `at`, or literal.
Type sectorType(const std::uint8_t* sector, std::size_t available)
{
    // The length test comes first: it keeps the comparison, and the reads after it, inside the
    // image.
    if (available < kSector || std::memcmp(sector, kSync, 12) != 0) return kLiteral;
    if (sector[15] == 1) return rebuildable(sector, kMode1) ? kMode1 : kLiteral;
    if (sector[15] != 2) return kLiteral;
    const Type type = sector[18] & 0x20 ? kForm2 : kForm1;
    return rebuildable(sector, type) ? type : kLiteral;
}

// Holds back the current run, because a record's count precedes its bytes. The count is of
// sectors, or of single bytes for literals.
class Writer {
public:
    void item(Type type, const std::uint8_t* stored, std::size_t bytes)
    {
        // Stopping at 0xFFFFFFFF items keeps the stored count less one at 0xFFFFFFFE at most,
        // clear of the end mark's value.
        if (type != pendingType_ || pendingCount_ == 0xFFFFFFFF) flush();
        pendingType_ = type;
        ++pendingCount_;
        pending_.insert(pending_.end(), stored, stored + bytes);
    }
    Bytes finish(const Bytes& image)
    {
        flush();
        appendRecordHeader(out_, 0, 0);
        const std::uint32_t edc = discgen::sectorEdc(image.data(), image.size());
        for (int i = 0; i < 4; ++i) out_.push_back(std::uint8_t(edc >> (8 * i)));
        // Moves the output away, so a Writer serves for one image.
        return std::move(out_);
    }

private:
    void flush()
    {
        if (pendingCount_ == 0) return;
        appendRecordHeader(out_, pendingType_, pendingCount_);
        out_.insert(out_.end(), pending_.begin(), pending_.end());
        pending_.clear();
        pendingCount_ = 0;
    }

    Bytes out_ = {'E', 'C', 'M', 0};
    Bytes pending_;
    Type pendingType_ = kLiteral;
    std::uint64_t pendingCount_ = 0;
};

} // namespace

void appendRecordHeader(Bytes& out, unsigned type, std::uint64_t count)
{
    // The count less one (0xFFFFFFFF for the end mark): 5 bits in the first byte after the
    // type, then 7 bits a byte, bit 7 saying that another byte follows.
    std::uint64_t value = count == 0 ? 0xFFFFFFFF : count - 1;
    // For 100 Mode 1 sectors, 99 has low bits 3, giving 0x0D, and 3 remains, so the bytes are 0x8D
    // 0x03.
    std::uint8_t byte = std::uint8_t((value & 0x1F) << 2 | (type & 3));
    value >>= 5;
    while (value != 0) {
        out.push_back(std::uint8_t(byte | 0x80));
        byte = std::uint8_t(value & 0x7F);
        value >>= 7;
    }
    out.push_back(byte);
}

Bytes encodeEcm(const Bytes& image)
{
    Writer writer;
    for (std::size_t at = 0; at < image.size();) {
        const std::uint8_t* sector = image.data() + at;
        const Type type = sectorType(sector, image.size() - at);
        if (type == kMode1) {
            std::uint8_t stored[3 + 2048];
            // Only the address is kept: the type implies the sync, the mode byte and the codes.
            std::memcpy(stored, sector + 12, 3);
            std::memcpy(stored + 3, sector + 16, 2048);
            writer.item(kMode1, stored, sizeof stored);
            at += kSector;
        } else if (type == kForm1 || type == kForm2) {
            // A Mode 2 record holds no sync or header, so these go ahead as literals; they also
            // break the run, leaving one sector to each Mode 2 record.
            for (std::size_t i = 0; i < 16; ++i) writer.item(kLiteral, sector + i, 1);
            std::uint8_t stored[4 + 2324];
            const std::size_t data = type == kForm1 ? 2048 : 2324;
            std::memcpy(stored, sector + 16, 4);
            std::memcpy(stored + 4, sector + 24, data);
            writer.item(type, stored, 4 + data);
            at += kSector;
        } else {
            // The last step may be short: 5,000 bytes end with 296 literals after two full steps.
            const std::size_t literal = std::min(kSector, image.size() - at);
            for (std::size_t i = 0; i < literal; ++i) writer.item(kLiteral, sector + i, 1);
            at += literal;
        }
    }
    return writer.finish(image);
}

} // namespace rastek::ecmgen
