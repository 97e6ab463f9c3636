// The search of a compressed disc image (CHD, PBP, ECM): each disc it holds in turn, each of its
// data tracks read as the raw sectors of its type through the sector layer, as a raw disc image's
// would be; audio tracks are passed over. The scanner's rules see only the tracks' data.
#include "input_scanner.hpp"

#include <atomic>

#include "sources/container_track.hpp"
#include "sources/open_container.hpp"

namespace rastek {
namespace {

std::atomic<std::uint64_t> containerOpenings{0};

} // namespace

// A container that can't be read says why, and the run goes on. An opening that reads the whole
// file lets the window's events through and stops for Cancel and Skip. Each disc is let go once it
// is searched, so that only one disc's decoding holds memory at a time. A Skip passes over the
// whole file.
ScanOutcome InputScanner::searchContainer(int fd, std::uint64_t size, sources::ContainerKind kind,
                                          const std::string& name, const std::string& path)
{
    sources::ContainerOptions options = settings_.containers;
    options.interrupted = [this] {
        host_.processEvents();
        return host_.cancelRequested() || host_.skipRequested();
    };
    sources::OpenedContainer opened = sources::openContainer(files_, fd, size, kind, options);
    if (opened.interrupted) return AbandonFile();
    if (opened.discs.empty()) {
        ++tally_.containersRefused;
        host_.playEngineSignal(settings_.flags, settings_.signalFile);
        host_.showMessage({kMessageCannotOpen + name, path, 0, opened.refusal});
        return ScanOutcome::Done;
    }
    const bool several = opened.discs.size() > 1;
    for (std::size_t i = 0; i < opened.discs.size(); ++i) {
        const std::unique_ptr<sources::DiscContainer> disc = std::move(opened.discs[i]);
        const ScanOutcome outcome = searchDisc(*disc, several ? unsigned(i + 1) : 0, name, path);
        if (outcome != ScanOutcome::Done) return outcome;
    }
    return ScanOutcome::Done;
}

// A disc of several is named after its file: "EBOOT.PBP: disc 2 (SLUS01234)". The damaged blocks
// met on a track are said once its search is through.
ScanOutcome InputScanner::searchDisc(sources::DiscContainer& disc, unsigned number, const std::string& name,
                                     const std::string& path)
{
    const std::string shownName = disc.title().empty() ? name : name + ": " + disc.title();
    const std::string shownPath = disc.title().empty() ? path : path + ": " + disc.title();
    sources::ContainerFileLayer decoded(disc);
    const std::uint64_t opening = ++containerOpenings;
    for (const sources::DiscTrack& track : disc.tracks()) {
        const std::optional<SectorReading> reading = sources::trackReading(track.format);
        if (!reading || track.length < kMinSearchedSize) continue;
        host_.showSearchFile(shownName);
        if (auto stop = checkpoint()) return *stop;
        const ContainerTrack container{
            disc, track,
            {sources::containerName(disc.kind()), number, track.number, &decoded, disc.decodedSize(), opening}};
        RegionFileLayer trackFiles(decoded, track.begin, track.length);
        PlainFile plain(trackFiles, -1, track.length);
        const std::size_t start = readStart(plain);
        const ScanOutcome outcome = searchPart(
            {plain, trackFiles, -1, track.length, sectorReading(*reading), {}, name, shownPath, track.begin, &container},
            start);
        if (outcome != ScanOutcome::Done) return outcome;
        const SectorDamage damage = disc.damageIn(track.begin, track.begin + track.length);
        if (damage.count > 0) {
            tally_.damagedContainerSectors += damage.count;
            host_.noteDamagedContainer(shownPath, damage);
        }
    }
    return ScanOutcome::Done;
}

} // namespace rastek
