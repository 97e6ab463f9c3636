/*
 * Gathers what the system use entries of one directory record say. readRockRidge() takes the
 * record's own field first, then follows the chain of continuation areas, carrying the unfinished
 * name along so that it may be split between areas. suspEntriesStart() comes before that, on the
 * root's record, because its result tells the caller how many bytes of each field to skip.
 */
#include "rock_ridge.hpp"

#include <cdio/bytesex.h>
#include <cstring>

namespace rastek::disc {
namespace {

constexpr std::uint32_t kSector = 2048;
constexpr std::size_t kEntryHead = 4;  // signature, length, version
constexpr std::uint8_t kNameContinues = 0x01;
constexpr std::uint8_t kNameCurrentOrParent = 0x06;

bool is(std::span<const std::uint8_t> entry, const char (&signature)[3])
{
    return entry[0] == std::uint8_t(signature[0]) && entry[1] == std::uint8_t(signature[1]);
}

// Reads a number stored in both byte orders, 8 bytes in all, so the caller must first check that
// at + 8 fits: hence the 28 for CE (20 + 8) and the 12 for CL (4 + 8).
std::uint32_t both32(std::span<const std::uint8_t> entry, std::size_t at)
{
    std::uint64_t value;
    std::memcpy(&value, entry.data() + at, sizeof value);
    return from_733(value);
}

struct ContinuationArea {
    std::uint32_t lsn;
    std::uint32_t offset;
    std::uint32_t length;
};

// Reads the entries of one area into `record`; the continuation area it names, if any.
std::optional<ContinuationArea> readEntries(std::span<const std::uint8_t> area, std::size_t maxName,
                                            RockRidgeRecord& record, std::string& name, bool& nameOpen)
{
    std::optional<ContinuationArea> next;
    for (std::size_t at = 0; at + kEntryHead <= area.size();) {
        const std::size_t length = area[at + 2];
        // A length that can't be right ends the area, as damage would.
        if (length < kEntryHead || at + length > area.size()) break;
        const auto entry = area.subspan(at, length);
        at += length;
        if (is(entry, "ST")) break;
        if (is(entry, "CE") && length >= 28) {
            next = ContinuationArea{both32(entry, 4), both32(entry, 12), both32(entry, 20)};
        } else if (is(entry, "NM") && length >= 5 && !(entry[4] & kNameCurrentOrParent)) {
            // A piece is appended only if the one before it was marked as continuing: "CHAR" so
            // marked, then "A.BIN", gives "CHARA.BIN". Otherwise the later name replaces the
            // earlier.
            if (!nameOpen) name.clear();
            if (name.size() + (length - 5) > maxName) record.nameTooLong = true;
            else name.append(reinterpret_cast<const char*>(entry.data() + 5), length - 5);
            nameOpen = entry[4] & kNameContinues;
            if (!name.empty()) record.name = name;
        } else if (is(entry, "CL") && length >= 12) {
            record.childLink = both32(entry, 4);
        } else if (is(entry, "RE")) {
            record.relocated = true;
        }
    }
    return next;
}

} // namespace

std::optional<std::uint8_t> suspEntriesStart(std::span<const std::uint8_t> rootSystemUse)
{
    const auto& s = rootSystemUse;
    if (s.size() < 7 || !is(s, "SP") || s[2] < 7 || s[4] != 0xBE || s[5] != 0xEF) return std::nullopt;
    return s[6];
}

RockRidgeRecord readRockRidge(std::span<const std::uint8_t> systemUse, std::size_t maxName,
                              const ReadSector& readSector, std::uint64_t& continuationBytes)
{
    RockRidgeRecord record;
    std::string name;
    bool nameOpen = false;
    std::optional<ContinuationArea> next = readEntries(systemUse, maxName, record, name, nameOpen);
    std::uint8_t sector[kSector];
    // The count also ends a chain of areas that leads back to itself.
    for (int areas = 0; next && areas < kMaxContinuationAreas; ++areas) {
        // An area lies within one sector; one that does not is damage.
        if (next->offset >= kSector || next->length > kSector - next->offset) break;
        if (!readSector(next->lsn, sector)) break;
        continuationBytes += next->length;
        next = readEntries(std::span(sector + next->offset, next->length), maxName, record, name, nameOpen);
    }
    // Pieces that fitted may already be stored, and a partial name must not pass for the whole
    // one.
    if (record.nameTooLong) record.name.reset();
    return record;
}

} // namespace rastek::disc
