#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cue_search.hpp"
#include "extract_flags.hpp"
#include "platform/file_layer.hpp"
#include "image_sink.hpp"
#include "input_scanner.hpp"
#include "run_host.hpp"
#include "written_images.hpp"

namespace rastek {

// One engine call: every file that `inputPattern` names in the current directory, or in the
// directories below it that match `dirPattern`, searched for TIM images.
class Engine {
public:
    explicit Engine(RunHost& host, FileLayer& files = posixFileLayer());

    // Sends images to `sink` instead of writing output files (a listing).
    void useImageSink(ImageSink& sink) { customSink_ = &sink; }
    // How the output files are written: copies left out, files beside them, an observer.
    void setOutputOptions(OutputOptions options) { outputOptions_ = std::move(options); }
    // The block size is a constant of the program; tests make it small (at least 20 bytes) so
    // that every block edge is crossed.
    void setBlockSize(std::size_t bytes) { blockSize_ = bytes; }
    // Whether disc images ripped as raw sectors are read through their sectors (the default:
    // recognised per file).
    void setSectorReading(SectorReading reading) { sectorReading_ = reading; }
    // Keeps the files searched in `searched` instead of in this engine, so that the calls of
    // several engines search a file that cue sheets name only once.
    void shareSearchedFiles(SearchedFiles& searched) { searched_ = &searched; }
    // Whether images are also recognised by the lenient test (the default: the regular test
    // alone).
    void setRecognition(Recognition recognition) { recognition_ = recognition; }
    // Whether images without a colour table (flag word 0 or 1) are found too (the default: not).
    void setClutless(bool clutless) { clutless_ = clutless; }
    // How compressed disc images are read: how many threads decode them ahead of the search.
    void setContainerOptions(sources::ContainerOptions options) { containerOptions_ = options; }

    // What the calls of this engine so far could not read.
    const SearchTally& tally() const { return tally_; }

    RunResult rastekpr(const std::string& inputPattern, const std::string& outputBase,
                       const std::string& dirPattern, std::int32_t& totalCount,
                       ExtractFlags flags, std::uint64_t skipBytes, std::int32_t startLevel,
                       const std::string& signalFile);

private:
    struct Run;

    RunHost& host_;
    FileLayer& files_;
    ImageSink* customSink_ = nullptr;
    OutputOptions outputOptions_;
    std::size_t blockSize_ = kBlockSize;
    SectorReading sectorReading_ = SectorReading::Auto;
    SearchedFiles ownSearched_;
    SearchedFiles* searched_ = &ownSearched_;
    Recognition recognition_ = Recognition::Regular;
    bool clutless_ = false;
    sources::ContainerOptions containerOptions_;
    SearchTally tally_;
};

} // namespace rastek
