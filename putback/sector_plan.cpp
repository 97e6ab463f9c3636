#include "sector_plan.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "decode/sha256_digest.hpp"
#include "source_image.hpp"
#include "sources/sector_codes.hpp"

namespace rastek::putback {
namespace {

using sources::DataSectorKind;
using sources::edcChecks;
using sources::kRawSectorBytes;
using sources::writeSectorCodes;

// 2,336-byte sectors are the 2,352-byte ones from byte 16 on.
constexpr std::size_t kMissingHeader = 16;

// The bytes of a sector that a put-back may rewrite: all but the subchannel.
std::size_t rewrittenBytes(SectorLayout layout)
{
    // A 2,448-byte sector also gives 2,352 here, so its last 96 bytes are neither read nor handed
    // on.
    return layout == SectorLayout::Raw2336 ? kRawSectorBytes - kMissingHeader : kRawSectorBytes;
}

// 2,336-byte sectors are taken as Form 1 whatever `userData` says. In the others the layout's
// first start means Mode 1.
DataSectorKind kindOf(SectorLayout layout, std::uint32_t userData)
{
    if (layout == SectorLayout::Raw2336) return DataSectorKind::Form1;
    return userData == userDataStarts(layout)[0] ? DataSectorKind::Mode1 : DataSectorKind::Form1;
}

// A piece of an image's new bytes inside one sector; the bytes wait in the builder's copy of
// the sector, at their place.
struct Patch {
    std::uint32_t inSector;
    std::uint32_t count;
};

// Gathers the patches of one sector and judges it.
class SectorBuilder {
public:
    // Keeps a reference to `sources`, which must outlive the builder.
    explicit SectorBuilder(const PlanSources& sources)
        : sources_(sources), layout_(sources.layout), sectorBytes_(sectorSize(sources.layout))
    {
    }

    // `piece` holds the patch's place; `bytes` its new bytes.
    bool add(const ImagePiece& piece, const std::uint8_t* bytes, std::size_t image, const SectorVisitor& visit,
             bool& stopped)
    {
        const std::uint64_t sector = sectorOf(piece, layout_);
        if (!patches_.empty() && sector != sector_ && !finish(visit, stopped)) return false;
        if (stopped) return true;
        if (patches_.empty()) {
            sector_ = sector;
            userData_ = piece.userData;
            image_ = image;
            damaged_ = false;
        }
        damaged_ = damaged_ || piece.damaged;
        const std::uint32_t inSector = placeInSector(piece, layout_);
        std::memcpy(waiting_.data() + inSector, bytes, piece.count);
        patches_.push_back({inSector, std::uint32_t(piece.count)});
        return true;
    }

    // Closes the open sector, if there is one. False means a read failed, with errno; a visitor
    // that wants no more is told through `stopped` instead.
    bool finish(const SectorVisitor& visit, bool& stopped)
    {
        if (patches_.empty()) return true;
        const bool ok = layout_ == SectorLayout::Plain ? finishPlain(visit, stopped) : finishRaw(visit, stopped);
        patches_.clear();
        return ok;
    }

private:
    bool finishPlain(const SectorVisitor& visit, bool& stopped)
    {
        std::uint32_t from = UINT32_MAX, to = 0;
        for (const Patch& p : patches_) {
            from = std::min(from, p.inSector);
            to = std::max(to, p.inSector + p.count);
        }
        const std::uint64_t offset = sector_ * sectorBytes_ + from;
        current_.resize(to - from);
        if (!readExactly(sources_.current, sources_.fd, current_.data(), current_.size(), offset)) return false;
        target_ = current_;
        for (const Patch& p : patches_) std::memcpy(target_.data() + (p.inSector - from), waiting_.data() + p.inSector, p.count);
        if (target_ == current_) return true;
        stopped = !visit({sector_, offset, current_, target_, image_});
        return true;
    }

    bool finishRaw(const SectorVisitor& visit, bool& stopped)
    {
        const std::size_t bytes = rewrittenBytes(layout_);
        const std::uint64_t offset = sector_ * sectorBytes_;
        current_.resize(bytes);
        if (!readExactly(sources_.current, sources_.fd, current_.data(), bytes, offset)) return false;
        target_ = current_;
        bool changed = false;
        for (const Patch& p : patches_) {
            const std::uint8_t* patch = waiting_.data() + p.inSector;
            changed = changed || std::memcmp(target_.data() + p.inSector, patch, p.count) != 0;
            std::memcpy(target_.data() + p.inSector, patch, p.count);
        }
        if (!changed) return true;
        // The codes are computed on a whole 2,352-byte sector; a 2,336-byte one sits in it
        // after a header of zeros, which is what its parity counts the header as.
        const std::size_t at = layout_ == SectorLayout::Raw2336 ? kMissingHeader : 0;
        std::array<std::uint8_t, kRawSectorBytes> whole{};
        const DataSectorKind kind = kindOf(layout_, userData_);
        if (sources_.purpose == PlanFor::Writing) {
            std::copy(target_.begin(), target_.end(), whole.begin() + std::ptrdiff_t(at));
            writeSectorCodes(whole.data(), kind);
            std::copy(whole.begin() + std::ptrdiff_t(at), whole.begin() + std::ptrdiff_t(at + bytes), target_.begin());
            stopped = !visit({sector_, offset, current_, target_, image_});
            return true;
        }
        if (!readExactly(sources_.original, sources_.fd, whole.data() + at, bytes, offset)) return false;
        // A damaged header was read in place between its neighbours, as the search reads it.
        using Doubt = SectorChange::Doubt;
        const Doubt doubt = damaged_                           ? Doubt::DamagedHeader
                            : !edcChecks(whole.data(), kind) ? Doubt::FailingEdc
                                                             : Doubt::None;
        stopped = !visit({sector_, offset, current_, {}, image_, doubt});
        return true;
    }

    const PlanSources& sources_;
    SectorLayout layout_;
    std::uint32_t sectorBytes_;
    std::uint64_t sector_ = 0;
    std::uint32_t userData_ = 0;
    std::size_t image_ = 0;
    bool damaged_ = false;
    std::vector<Patch> patches_;
    std::array<std::uint8_t, kMaxSectorSize> waiting_{};
    std::vector<std::uint8_t> current_, target_;
};

PlanOutcome unreadable()
{
    return {PlanOutcome::End::SourceUnreadable, 0, {}, {}};
}

// The stretch of the file that holds an image's byte `at` and those after it in its sector, from
// the image's stretches as its checks kept them, in order; `at` rises from call to call.
class KeptPieces {
public:
    explicit KeptPieces(const std::vector<ImagePiece>& pieces) : pieces_(pieces) {}

    ImagePiece pieceAt(std::uint64_t at)
    {
        while (start_ + pieces_[next_].count <= at) start_ += pieces_[next_++].count;
        ImagePiece piece = pieces_[next_];
        const auto into = std::size_t(at - start_);  // a sector's user data lies in one stretch
        piece.fileOffset += into;
        piece.count -= into;
        return piece;
    }

private:
    const std::vector<ImagePiece>& pieces_;
    std::size_t next_ = 0;
    std::uint64_t start_ = 0;  // the image's byte that pieces_[next_] begins with
};

// The changed stretches of image `index` into the sectors they lie in; `place` finds where each
// byte lies (a SourceImage, or the pieces kept).
template <class Place>
bool addChanges(SectorBuilder& builder, Place& place, const Changes& changes, std::size_t index,
                const SectorVisitor& visit, bool& stopped)
{
    for (const Changes::Stretch& stretch : changes.stretches()) {
        const std::uint64_t end = stretch.at + stretch.count;
        for (std::uint64_t at = stretch.at; at < end && !stopped;) {
            ImagePiece piece = place.pieceAt(at);
            piece.count = std::size_t(std::min<std::uint64_t>(piece.count, end - at));
            if (!builder.add(piece, changes.bytes() + stretch.from + (at - stretch.at), index, visit, stopped))
                return false;
            at += piece.count;
        }
    }
    return true;
}

} // namespace

PlanOutcome planSectors(const PlanSources& sources, const std::vector<NewImage>& images,
                        const SectorVisitor& visit)
{
    using End = PlanOutcome::End;
    SectorBuilder builder(sources);
    bool stopped = false;
    std::array<std::uint8_t, kSectorUserData> bytes{};
    for (std::size_t i = 0; i < images.size() && !stopped; ++i) {
        const NewImage& image = images[i];
        if (image.changes && image.pieces) {
            // Neither the image's bytes nor the sectors around it are needed to find its changes' places.
            KeptPieces kept(*image.pieces);
            if (!addChanges(builder, kept, *image.changes, i, visit, stopped)) return unreadable();
            continue;
        }
        SourceImage place(sources.original, sources.fd, sources.fileSize, sources.layout, image.offset, image.length);
        if (!place.isHeld()) {
            errno = EIO;  // it was there when it was checked: the file changed
            return unreadable();
        }
        if (image.changes) {
            if (!addChanges(builder, place, *image.changes, i, visit, stopped)) return unreadable();
            continue;
        }
        if (!image.bytes->start(place)) return {End::BytesFailed, i, image.bytes->error(), image.bytes->why()};
        decode::Sha256Digest digest;
        for (std::uint64_t at = 0; at < image.length && !stopped;) {
            const ImagePiece piece = place.pieceAt(at);
            if (!image.bytes->take(bytes.data(), piece.count)) {
                image.bytes->finish();
                return {End::BytesFailed, i, image.bytes->error(), image.bytes->why()};
            }
            digest.add(bytes.data(), piece.count);
            if (!builder.add(piece, bytes.data(), i, visit, stopped)) {
                image.bytes->finish();
                return unreadable();
            }
            at += piece.count;
        }
        image.bytes->finish();
        if (!stopped && digest.finish() != image.digest)
            return {End::BytesFailed, i, "changed while it was being put back", {Why::ChangedWhilePutBack, {}}};
    }
    if (!stopped && !builder.finish(visit, stopped)) return unreadable();
    return {};
}

} // namespace rastek::putback
