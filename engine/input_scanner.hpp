#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sources/data_source.hpp"
#include "extract_flags.hpp"
#include "platform/file_layer.hpp"
#include "image_sink.hpp"
#include "lenient_header.hpp"
#include "regular_header_lookout.hpp"
#include "run_host.hpp"
#include "scan_buffers.hpp"
#include "sources/sector_layout.hpp"
#include "sources/disc_container.hpp"
#include "tim_header.hpp"
#include "sources/track_region.hpp"

namespace rastek {

// One megabyte less 262 bytes: the block that serves both the search and the copying of images.
inline constexpr std::size_t kBlockSize = 1'048'314;
// Smaller files hold no image: one of 22 bytes is the smallest.
inline constexpr std::uint64_t kMinSearchedSize = 22;

// The text after the first '.' that is not the name's first character; empty when none.
std::string fileExtension(const std::string& name);
bool isSkippedExtension(const std::string& extension, const std::vector<std::string>& skipList);
// The rule for TIM files: they are searched only under OPTS, and then only when the input
// names one file (`wildcardRun` clear).
bool passesOverTimFile(const std::string& name, bool wildcardRun, ExtractFlags flags);

enum class ScanOutcome { Done, Skipped, Cancelled, CannotCreate, CannotWrite };

// What the search could not read or left out, counted over the calls of an engine.
struct SearchTally {
    std::uint64_t filesSearched = 0;    // opened for the search, however small
    std::uint64_t notRegularFiles = 0;  // named, but devices, FIFOs or sockets: never opened
    std::uint64_t unreadableBytes = 0;  // gave read errors; the search went on after them
    std::uint64_t imagesCut = 0;        // left out, as a read error cut their bytes
    // Images that the lenient test would take where the regular one took none or a shorter one,
    // exactly those that a run with it would write besides (counted without it only).
    std::uint64_t irregularLeftOut = 0;
    std::uint64_t timFilesPassedOver = 0;  // by the rule for TIM files (passesOverTimFile)
    std::uint64_t containersRefused = 0;   // compressed disc images that can't be read (said why)
    // Sectors of compressed disc images whose blocks failed their checks: they read as zeros.
    std::uint64_t damagedContainerSectors = 0;

    // Some input could not be read: bytes of a file, a container or its damaged blocks, or every
    // input named was no regular file.
    bool inputUnread() const
    {
        return unreadableBytes > 0 || imagesCut > 0 || containersRefused > 0 || damagedContainerSectors > 0 ||
               (notRegularFiles > 0 && filesSearched == 0);
    }
    SearchTally& operator+=(const SearchTally& other);
};

struct ScanSettings {
    ExtractFlags flags = 0;
    std::uint64_t skipBytes = 0;
    std::string signalFile;
    SectorReading sectors = SectorReading::Auto;
    Recognition recognition = Recognition::Regular;
    // Whether images without a colour table (flag word 0 or 1) are found too.
    bool clutless = false;
    sources::ContainerOptions containers;
};

// Searches one input file for TIM images and hands each to the sink.
class InputScanner {
public:
    InputScanner(RunHost& host, FileLayer& files, ImageSink& sink, const ScanBuffers& buffers,
                 const ScanSettings& settings);

    // `name` is the file as listed in the current directory, `path` as reached from where the
    // engine call started. In a wildcard run TIM files are never searched. `region` is the part
    // of the file searched, with its own sector framing: a data track of a disc image.
    ScanOutcome ScanInputFile(const std::string& name, const std::string& path, bool wildcardRun,
                              const TrackRegion& region = {});
    // Whether the rules for names (TIM files, skipped extensions) let the file be searched.
    bool isSelected(const std::string& name, bool wildcardRun);

    // The common exit for Skip and Cancel inside a file.
    ScanOutcome AbandonFile();

    SearchTally& tally() { return tally_; }

private:
    struct OpenInput {
        DataSource& data;
        SectorLayout layout;
        const std::string& name;
        const std::string& path;
        std::uint64_t fileBase;  // where the searched region begins in the file
        // The file's number of the region's first sector; a container's data counts the disc's.
        std::uint64_t firstSector;
        SectorReading reading;   // the framing asked for
        std::string_view readingBy;  // the cue sheet line that asked for it, or empty
        const ContainerPlace* container;
    };
    // A data track of a container's disc, searched as a file of its own.
    struct ContainerTrack {
        sources::DiscContainer& disc;
        const sources::DiscTrack& track;
        ContainerPlace place;
    };
    // What is searched as a file of its own: a whole file, a region of one, a container's track.
    struct Part {
        PlainFile& plain;  // its bytes, which its first block was read from
        FileLayer& files;
        int fd;
        std::uint64_t size;
        SectorReading reading;
        std::string_view readingBy;  // the cue sheet line that asked for the framing, or empty
        const std::string& name;
        const std::string& path;
        std::uint64_t fileBase;
        const ContainerTrack* container = nullptr;
    };
    struct BlockEnd {
        std::optional<ScanOutcome> stop;
        std::uint64_t nextRead;
    };
    // The block in memory: `count` bytes of data from `start` on.
    struct BlockBytes {
        const std::uint8_t* bytes;
        std::uint64_t start;
        std::size_t count;
    };

    ScanOutcome searchOpenFile(int fd, std::uint64_t size, const std::string& name,
                               const std::string& path, const TrackRegion& region);
    std::size_t readStart(PlainFile& plain);
    SectorReading sectorReading(SectorReading track) const;
    ScanOutcome searchIfContainer(int fd, std::uint64_t size, const std::string& name, const std::string& path);
    ScanOutcome searchPart(const Part& part, std::size_t start);
    // A compressed disc image: the data tracks of each disc it holds, in turn (container_search.cpp).
    ScanOutcome searchContainer(int fd, std::uint64_t size, sources::ContainerKind kind,
                                const std::string& name, const std::string& path);
    ScanOutcome searchDisc(sources::DiscContainer& disc, unsigned number, const std::string& name,
                           const std::string& path);
    ScanOutcome searchFile(const OpenInput& input, std::size_t preloaded);
    BlockEnd searchBlock(const OpenInput& input, std::uint64_t blockStart, std::size_t count,
                         std::size_t from);
    // The records beyond the block that the candidates from `from` on need, read at once.
    void gatherAhead(const OpenInput& input, std::uint64_t blockStart, std::size_t from,
                     std::size_t count);
    void countIrregular(const OpenInput& input, const BlockBytes& block, std::size_t candidate,
                        const std::optional<TimImage>& regular);
    std::optional<TimImage> lenientOrRegular(const OpenInput& input, const BlockBytes& block,
                                             std::size_t candidate,
                                             const std::optional<TimImage>& regular);
    // The pixel block's 12-byte header (length, x, y, width, height) that the lenient test reads
    // after a colour table, at data offset `position`, for the candidate at `candidate` in the
    // block: in the block where it lies there, otherwise through the read-ahead; nothing when the
    // data ends before it.
    std::optional<BlockHeader> pixelBlockHeaderAt(const OpenInput& input, const BlockBytes& block,
                                                  std::size_t candidate, std::uint64_t position);
    // The image without a colour table whose 20 header bytes are `header`, at data offset
    // `offset`, where it holds no position where the regular test could find an image.
    std::optional<TimImage> clutlessImage(const OpenInput& input, const std::uint8_t* header,
                                          std::uint64_t offset);
    // How an image's extraction ended: written (or listed), left out because its bytes could
    // not all be read, or with the scan's end.
    struct Extraction {
        std::optional<ScanOutcome> stop;
        bool taken = true;
    };
    Extraction extract(const OpenInput& input, const TimImage& image, std::uint64_t offset,
                       std::size_t position, std::size_t count);
    bool leaveOutUnread(const OpenInput& input, const FoundImage& image, std::uint64_t failedAt);
    // Says the bytes that a read at `offset` could not read and returns where the data resumes.
    std::uint64_t passUnreadable(const OpenInput& input, std::uint64_t offset);
    std::optional<ScanOutcome> checkpoint();
    ScanOutcome writeFailed();
    // Where the scan goes when the sink refuses an image.
    ScanOutcome stopFor(SinkStatus status);
    // Progress up to the data offset `end`, shown as the offset in the file.
    void showProgress(const OpenInput& input, std::uint64_t end);

    RunHost& host_;
    FileLayer& files_;
    ImageSink& sink_;
    std::span<std::uint8_t> block_;
    std::span<std::uint8_t> staging_;
    ReadAhead ahead_;
    RegularHeaderLookout lookout_;
    const ScanSettings& settings_;
    SearchTally tally_;
    // Without the lenient test: where the last image counted for it ends in the file searched.
    std::uint64_t irregularUntil_ = 0;
};

} // namespace rastek
