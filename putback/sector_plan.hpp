#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_layer.hpp"
#include "sources/sector_layout.hpp"
#include "new_bytes.hpp"
#include "reason.hpp"

namespace rastek::putback {

// An image to write: where it lies in the source (its stretches found as the search finds them,
// in the source as it was), and its changes against what the source holds now, or else its new
// bytes, made anew for each plan, which must be the bytes that were checked (`digest` is their
// SHA-256).
struct NewImage {
    std::uint64_t offset = 0;  // of its first byte in the file
    std::uint64_t length = 0;
    // Its stretches in the source, in order, where they were kept from its checks (an image of
    // few of them): they need not be found again.
    const std::vector<ImagePiece>* pieces = nullptr;
    const Changes* changes = nullptr;
    NewBytes* bytes = nullptr;
    std::string_view digest;
};

// One sector whose user data changes: the stretch of the file to rewrite, what it holds now and
// what it is to hold. In a disc image of raw sectors that is the sector without its subchannel
// bytes, its EDC and ECC computed anew; in a plain file, the stretch of a 2,048-byte block of the
// file that the images' bytes cover.
struct SectorChange {
    std::uint64_t sector = 0;  // its number in the file (2,048-byte blocks in a plain file)
    std::uint64_t offset = 0;  // of the stretch in the file
    std::span<const std::uint8_t> current;
    std::span<const std::uint8_t> target;  // for Writing only
    std::size_t image = 0;     // the first image whose bytes lie in it
    // For Checking, in raw sectors: why the sector as it was before any put-back may be a
    // deliberate protection, not to be rewritten without being forced.
    enum class Doubt { None, DamagedHeader, FailingEdc };
    Doubt doubt = Doubt::None;
};

// What a plan is for: checking which sectors change and whether they may, or writing them (their
// new bytes with EDC and ECC). Each leaves out the other's work.
enum class PlanFor { Checking, Writing };

// Where the planner reads: the source as it is now, and the source as it was (for the EDC test
// and for where the images lie).
struct PlanSources {
    SectorLayout layout;
    FileLayer& current;
    FileLayer& original;
    int fd;
    std::uint64_t fileSize;
    PlanFor purpose;
};

// How a plan ended: to its end (or where `visit` stopped it), at a source that can't be read
// (errno), or at an image whose new bytes could not be made or were not those checked.
struct PlanOutcome {
    enum class End { Done, SourceUnreadable, BytesFailed };
    End end = End::Done;
    std::size_t image = 0;  // for BytesFailed
    std::string reason;     // for BytesFailed
    Reason why;             // the same as a kind with its values
};

// Calls `visit` for each sector whose user data the images (in rising order of their place in the
// source, none overlapping another) change, in rising order; every other sector is left out.
// Stops when `visit` returns false.
using SectorVisitor = std::function<bool(const SectorChange&)>;
PlanOutcome planSectors(const PlanSources& sources, const std::vector<NewImage>& images,
                        const SectorVisitor& visit);

} // namespace rastek::putback
